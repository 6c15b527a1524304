#include "convert/conversion.h"

#include "core/error.h"

namespace velkaro {

namespace {

// Every line of a source to its reader. A source's own error leaves as it is; a reader's
// leaves with its line (a Finish error with the last line's).
void ReadPass(const Pass& pass, const ConversionOptions& options) {
  LineReader& source = pass.source;
  while (source.Next()) {
    pass.reader.ReadWindow(
        {&source.window(), source.first_index(), source.ready(), options.progress});
    if (options.window_read) options.window_read(source);
    if (options.after_window) options.after_window();
  }
  try {
    pass.reader.Finish();
  } catch (Error& error) {
    const std::size_t count = source.first_index() + source.ready();
    error.source_line = count == 0 ? 0 : count - 1;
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
