#include "convert/conversion.h"

#include "core/error.h"

namespace velkaro {

namespace {

// Every line of a source to its reader. A source's own error leaves as it is; a reader's
// leaves with its line.
void ReadPass(const Pass& pass, const ConversionOptions& options) {
  LineReader& source = pass.source;
  Reader& reader = pass.reader;
  Progress* const progress = options.progress;
  std::size_t index = 0;
  while (source.Next()) {
    const LineList& window = source.window();
    const std::size_t first = source.first_index();
    const std::size_t ready = source.ready();
    try {
      for (std::size_t i = 0; i < ready; ++i) {
        index = first + i;
        if (progress) progress->SetPosition(index);
        reader.Read(SourceLine{index, window[i], &window, i});
      }
    } catch (Error& error) {
      error.source_line = index;
      throw;
    }
    if (options.after_window) options.after_window();
  }
  try {
    reader.Finish();
  } catch (Error& error) {
    error.source_line = index;
    throw;
  }
}

}  // namespace

void Convert(std::span<const Pass> passes, Writer& writer, const ConversionOptions& options,
             const std::function<void(Writer&)>& closing, std::size_t* failed_pass) {
  if (options.progress) options.progress->SetMaximum(options.progress_maximum);
  writer.Begin();
  for (std::size_t k = 0; k < passes.size(); ++k) {
    try {
      ReadPass(passes[k], options);
    } catch (const Error& error) {
      if (!error.source_line) throw;  // a source that cannot be read
      if (failed_pass) *failed_pass = k;
      for (std::size_t later = k; later < passes.size(); ++later) passes[later].source.Drain();
      throw;
    }
  }
  if (closing) closing(writer);
  writer.End();
  if (options.after_window) options.after_window();
  if (options.progress) options.progress->SetPosition(0);
}

}  // namespace velkaro
