#include "finding_texts.h"

namespace velkaro::app {

namespace {

struct Row {
  std::string_view id;
  const char16_t* text;
};

// Each says, as the reading's own text does, what happens to the program.
constexpr Row kRows[] = {
    // Where the classic reading departs from what the file means.
    {"excellon.inch-units",
     u"Файл в дюймах: классическое чтение берёт миллиметры, и каждое отверстие окажется на "
     u"1/25,4 своего места, а комментарии сверл укажут дюймы"},
    {"excellon.no-units",
     u"Единицы в файле не указаны, а такой файл обычно в дюймах: классическое чтение берёт "
     u"миллиметры, и каждое отверстие окажется на 1/25,4 своего места"},
    {"excellon.format",
     u"У координат не три знака после запятой, как считает классическое чтение (формат не "
     u"3:3 или целые числа): каждое отверстие сдвинется в 10, 100 или больше раз"},
    {"excellon.trailing-zeros",
     u"В координатах опущены конечные нули (LZ): классическое чтение отсчитывает знаки справа, "
     u"и отверстия сдвигаются в разное число раз"},
    {"excellon.decimal-point",
     u"Координаты с десятичной точкой: классическое чтение берёт их как тысячные, и каждое "
     u"такое отверстие окажется на тысячной доле своего места"},
    {"excellon.comment-read",
     u"Комментарий прочитан как комментарий сверла, смена инструмента или отверстие: в нём "
     u"есть C, X или Y"},
    {"excellon.header-read",
     u"Строка заголовка, не задающая инструмент, прочитана как комментарий сверла, смена "
     u"инструмента или отверстие (в METRIC,TZ, INCH и ICI есть C)"},
    {"excellon.tool-definition-read",
     u"Описание инструмента прочитано как смена инструмента: в программе будет M6 T01C0.0240 "
     u"и подобное, а слово C, F или S двигает ось или задаёт подачу или обороты станка"},
    {"excellon.cut-short",
     u"Число длиннее ширины, которую классическое чтение берёт по последним X и Y: оно "
     u"обрезано (T123 станет T1, X1234567 станет X12345)"},
    {"excellon.slot",
     u"Паз (G85) или фрезерование (G00, M15, G01, M16): классическое чтение сверлит отверстия "
     u"там, где файл прорезает паз"},
    {"excellon.offset",
     u"G93 задаёт смещение нуля: классическое чтение сверлит в нём отверстие, а следующие "
     u"ставит без смещения"},
    {"excellon.incremental",
     u"Координаты в приращениях (G91 или ICI): классическое чтение считает их все абсолютными"},
    {"excellon.repeat",
     u"Повтор отверстия (R): классическое чтение сверлит одно отверстие там, где файл просит "
     u"несколько"},
    {"excellon.after-end",
     u"Строки после конца программы (M30 или M00): классическое чтение всё равно их сверлит"},
    {"excellon.before-percent",
     u"Отверстия или смены инструмента до первой строки, начинающейся с %: классическое "
     u"чтение их пропускает"},
    {"excellon.unreadable-number",
     u"Классическая программа запишет координату с порядком или с потерей цифр (X-3E-6): "
     u"станок её не примет или прочтёт неверно"},
    {"excellon.classic-stops",
     u"Классическое чтение не может прочесть эту строку и остановится на ней"},
    {"excellon.other", u"Классическое чтение понимает эту строку не так, как задумано в файле"},
    {"excellon.tool-order",
     u"Инструменты описаны не по порядку или без диаметра: на классическом чертеже отверстия "
     u"получат диаметр другого инструмента"},
    // What the full reading assumed and left out.
    {"excellon.units-assumed",
     u"Единицы не указаны: файл прочитан в дюймах, как обычно (укажите формат, если это не так)"},
    {"excellon.format-assumed",
     u"Формат координат не указан: прочитан как 2:4 в дюймах и 3:3 в миллиметрах, как обычно"},
    {"excellon.zeros-assumed",
     u"Не указано, какие нули опущены: прочитано с опущенными ведущими нулями (TZ), как обычно"},
    {"excellon.format-conflict",
     u"Файл указывает единицы, формат или нули дважды и по-разному: взято последнее"},
    {"excellon.format-given", u"Заданный для файла формат заменяет указанный в нём"},
    {"excellon.unknown-format", u"Непонятное указание единиц или формата пропущено"},
    {"excellon.arc", u"Дуга при фрезеровании (G02, G03) прорезана прямой до её конца"},
    {"excellon.unsupported",
     u"Шаблон, текст или другая неизвестная команда (M25, M97, G82, ...) пропущена: её "
     u"отверстий в программе нет"},
    {"excellon.after-end-skipped", u"Строки после конца программы (M30, M00) пропущены"},
    {"excellon.unknown-line", u"Непонятная строка пропущена"},
};

}  // namespace

QString FindingText(std::string_view id, std::string_view text) {
  for (const Row& row : kRows)
    if (row.id == id) return QString::fromUtf16(row.text);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool HasFindingText(std::string_view id) {
  for (const Row& row : kRows)
    if (row.id == id) return true;
  return false;
}

QString SeverityText(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return QStringLiteral("Замечание");
    case Severity::Warning:
      return QStringLiteral("Предупреждение");
    case Severity::Danger:
      return QStringLiteral("Опасно");
  }
  return {};
}

}  // namespace velkaro::app
