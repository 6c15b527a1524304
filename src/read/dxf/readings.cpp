#include "read/checked_reader.h"
#include "read/dxf/classic_dxf.h"
#include "read/dxf/dxf.h"
#include "read/dxf/dxf_check.h"
#include "read/dxf/dxf_full.h"

namespace velkaro::dxf {

// The classic reading of a drawing with its check beside it, in one line loop.
std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<CheckedReader<DxfCheck, ClassicDxfReader>>(
      [&] { return DxfCheck(findings, link.options.layers); },
      [&] { return ClassicDxfReader(writer, &findings, link.entity_line); });
}

std::unique_ptr<Reader> Check(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<DxfCheck>(findings, link.options.layers);
}

std::unique_ptr<Reader> Full(Writer& writer, FindingSink& findings, ReaderLink& link) {
  auto reader = std::make_unique<DxfFullReader>(writer, findings, link.options.tolerance,
                                                link.options.layers);
  reader->TellEntityLines(link.entity_line);
  return reader;
}

}  // namespace velkaro::dxf
