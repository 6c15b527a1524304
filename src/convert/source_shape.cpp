#include "convert/source_shape.h"

#include <string_view>

namespace velkaro {

namespace {

// How many of a source's first bytes tell whether it is binary.
constexpr std::size_t kHeadLooked = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\x1a';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A byte no text of any kind holds: control characters but tab, line ends, form feed, ESC (the
// printer languages' escapes) and ETX (a plot label's end).
bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1b &&
          c != 0x03) ||
         c == 0x7f;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@';
}

}  // namespace

void SourceShape::See(const LineWindow& window) {
  const LineList& lines = *window.lines;
  for (std::size_t i = 0; i < window.ready && head_bytes_ < kHeadLooked; ++i) {
    const std::string_view text = lines[i];
    for (const char c : text) {
      if (IsControl(static_cast<unsigned char>(c)) && control_bytes_++ == 0)
        first_control_line_ = window.first + i;
      if (++head_bytes_ == kHeadLooked) break;
    }
    head_bytes_ += LineList::LineEndAfter(text);
  }
  for (std::size_t i = 0; i < window.ready && !any_text_; ++i)
    any_text_ = !Trimmed(lines[i]).empty();
  // The window's last lines that are not blank, after those kept of earlier windows.
  std::size_t start = window.ready, found = 0;
  while (start > 0 && found < std::size(tail_)) {
    --start;
    if (!Trimmed(lines[start]).empty()) ++found;
  }
  for (std::size_t i = start; i < window.ready; ++i) {
    const std::string_view text = Trimmed(lines[i]);
    if (text.empty()) continue;
    if (count_ == std::size(tail_)) {
      for (std::size_t k = 1; k < count_; ++k) tail_[k - 1] = std::move(tail_[k]);
      --count_;
    }
    tail_[count_++] = {window.first + i, std::string(text)};
  }
}

void SourceShape::Report(const LineReader& source, bool cuts, FindingSink& findings) const {
  const auto report = [&](ShapeFinding which, std::size_t line) {
    findings.Report(kShapeFindings[which].At(line));
  };
  if (!any_text_) {
    if (!source.text_after_nul()) report(ShapeFinding::Empty, 0);
    return;
  }
  // One byte in sixteen a control byte, and several, or any before a NUL with text after it.
  if (control_bytes_ > 0 && control_bytes_ * 16 >= head_bytes_ &&
      (control_bytes_ >= 8 || source.text_after_nul()))
    report(ShapeFinding::Binary, first_control_line_);
  const Tail& last = tail_[count_ - 1];
  const std::string_view text = last.text;
  switch (kind_) {
    case SourceKind::Excellon: {
      // The last line that is no comment and no "%" ends the program.
      for (std::size_t k = count_; k-- > 0;) {
        const std::string_view line = tail_[k].text;
        if (line.starts_with(';') || line.starts_with('(') || line == "%") continue;
        if (!line.starts_with("M30") && !line.starts_with("M00"))
          report(ShapeFinding::DrillUnended, tail_[k].line);
        break;
      }
      break;
    }
    case SourceKind::Dxf: {
      // EOF among the last lines (lines after it are the readings' own findings), ENDSEC and
      // its group code before it.
      std::size_t eof = count_;
      for (std::size_t k = count_; k-- > 0 && eof == count_;)
        if (tail_[k].text == "EOF") eof = k;
      if (eof == count_) {
        report(ShapeFinding::DrawingUnended, last.line);
      } else if (eof < 2 || tail_[eof - 2].text != "ENDSEC") {
        report(ShapeFinding::SectionUnclosed, tail_[eof].line);
      }
      break;
    }
    case SourceKind::Hpgl: {
      // An instruction ends at ";", a label at ETX, a printer job's line is whole, and an escape
      // sequence ends in a letter.
      bool ended = text.ends_with(';') || text.ends_with('\x03') || text.starts_with("@PJL");
      if (!ended) {
        const std::size_t escape = text.rfind('\x1b');
        ended = escape != std::string_view::npos && escape + 1 < text.size() &&
                IsLetter(text.back()) && text.find(';', escape) == std::string_view::npos;
      }
      if (!ended) report(ShapeFinding::PlotUnended, last.line);
      break;
    }
    case SourceKind::None:
      break;
  }
  if (!cuts) report(ShapeFinding::CutsNothing, last.line);
}

bool OutputCuts(const LineList& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    const std::string_view line = output[i];
    if (line.starts_with("G1 X") || line.starts_with("G1 Y") || line.starts_with("G1 Z") ||
        line.starts_with("G2 ") || line.starts_with("G3 ") || line == "LINE" || line == "CIRCLE")
      return true;
  }
  return false;
}

}  // namespace velkaro
