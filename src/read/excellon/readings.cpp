#include "read/checked_reader.h"
#include "read/excellon/classic_excellon.h"
#include "read/excellon/excellon.h"
#include "read/excellon/excellon_check.h"
#include "read/excellon/excellon_full.h"

namespace velkaro::excellon {

namespace {

// The classic reading of a drill file with its check beside it, in one line loop.
template <ClassicRules rules>
std::unique_ptr<Reader> CheckedClassic(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<CheckedReader<ExcellonCheck, ClassicExcellonReader>>(
      [&] { return ExcellonCheck(findings, rules, link.classic, link.options.excellon_format); },
      [&] { return ClassicExcellonReader(writer, rules, link.classic); });
}

}  // namespace

std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return CheckedClassic<ClassicRules::Program>(writer, findings, link);
}

std::unique_ptr<Reader> ClassicDrawing(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return CheckedClassic<ClassicRules::Drawing>(writer, findings, link);
}

std::unique_ptr<Reader> Check(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<ExcellonCheck>(findings, ClassicRules::Program, link.classic,
                                         link.options.excellon_format);
}

std::unique_ptr<Reader> Full(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<ExcellonFullReader>(writer, findings, link.options.excellon_format);
}

}  // namespace velkaro::excellon
