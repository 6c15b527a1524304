#include "read/checked_reader.h"
#include "read/hpgl/classic_hpgl.h"
#include "read/hpgl/hpgl.h"
#include "read/hpgl/hpgl_check.h"
#include "read/hpgl/hpgl_full.h"

namespace velkaro::hpgl {

namespace {

// The classic reading of a plot with its check beside it, in one line loop.
template <ClassicRules rules>
std::unique_ptr<Reader> CheckedClassic(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<CheckedReader<HpglCheck, ClassicHpglReader>>(
      [&] { return HpglCheck(findings, link.classic); },
      [&] { return ClassicHpglReader(writer, rules, link.classic); });
}

}  // namespace

std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return CheckedClassic<ClassicRules::Program>(writer, findings, link);
}

std::unique_ptr<Reader> ClassicDrawing(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return CheckedClassic<ClassicRules::Drawing>(writer, findings, link);
}

std::unique_ptr<Reader> Check(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<HpglCheck>(findings, link.classic);
}

std::unique_ptr<Reader> FullProgram(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<HpglFullReader>(writer, findings, link.options.tolerance, false,
                                          link.options.paper,
                                          link.options.text != TextChoice::kSkip);
}

std::unique_ptr<Reader> FullDrawing(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<HpglFullReader>(writer, findings, link.options.tolerance, true,
                                          link.options.paper,
                                          link.options.text != TextChoice::kSkip);
}

}  // namespace velkaro::hpgl
