// velkaro-cli: the window's conversions for batch use and scripts.
//
//   velkaro-cli gcode SOURCE [--kind excellon|hpgl|dxf] [--feed T] [--zup T] [--zdown T]
//                            [--zzero T] [--ztc T] [--manual-tool-change on|off]
//                            [-o OUT] [--keep-partial]
//   velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]
//
// Exit status: 0 success, 1 conversion or file error, 2 usage error.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "dxf/passes.h"
#include "gcode/job.h"

namespace velkaro::cli {
namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  velkaro-cli gcode SOURCE [--kind excellon|hpgl|dxf] [--feed T] [--zup T] [--zdown T]\n"
    "                           [--zzero T] [--ztc T] [--manual-tool-change on|off]\n"
    "                           [-o OUT] [--keep-partial]\n"
    "  velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]\n"
    "  velkaro-cli --help\n"
    "\n"
    "gcode  turns an Excellon drill file (.drl), an HPGL plot (.plt) or a DXF drawing (.dxf)\n"
    "       into a G-code program, exactly as the window's Create G-code does after opening it.\n"
    "       The kind comes from the extension unless --kind names it. Field texts are copied\n"
    "       into the program verbatim; their defaults are those of the window: feed 1000,\n"
    "       zup 2, zdown -2 (excellon) / -0.35 (hpgl) / -0.5 (dxf), zzero 0.05, ztc 50,\n"
    "       manual tool change on.\n"
    "dxf    turns an HPGL plot, an Excellon drill file or both into an R12 DXF drawing: the\n"
    "       plot's pen-down path as LINEs and every drill hit as a CIRCLE.\n"
    "\n"
    "  -o OUT          write to OUT (replaced atomically) instead of standard output\n"
    "  --keep-partial  after a conversion error, still write the lines produced so far\n"
    "\n"
    "Output lines end in CR LF. Exit status: 0 success, 1 conversion or file error,\n"
    "2 usage error.\n";

struct UsageError {
  std::string message;
};

struct Output {
  std::optional<std::string> path;
  bool keep_partial = false;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::optional<SourceKind> KindNamed(std::string_view name) {
  if (name == "excellon") return SourceKind::Excellon;
  if (name == "hpgl") return SourceKind::Hpgl;
  if (name == "dxf") return SourceKind::Dxf;
  return std::nullopt;
}

std::optional<SourceKind> KindOfExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string ext = Lower(std::string_view(path).substr(dot + 1));
  if (ext == "drl") return SourceKind::Excellon;
  if (ext == "plt") return SourceKind::Hpgl;
  if (ext == "dxf") return SourceKind::Dxf;
  return std::nullopt;
}

// Walks the arguments of one command: options with a value, flags and positional words.
class Arguments {
 public:
  Arguments(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) words_.emplace_back(argv[i]);
  }
  bool Done() const { return next_ >= words_.size(); }
  std::string_view Peek() const { return words_[next_]; }
  std::string Take() { return words_[next_++]; }
  std::string TakeValue(std::string_view option) {
    ++next_;
    if (Done()) throw UsageError{"option " + std::string(option) + " needs a value"};
    return Take();
  }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

// The options both commands share, an unknown option, or the command's one positional word.
void TakeCommonWord(Arguments& args, const std::string& word, Output& output,
                    std::optional<std::string>& positional, std::string_view name) {
  if (word == "-o") {
    output.path = args.TakeValue(word);
  } else if (word == "--keep-partial") {
    args.Take();
    output.keep_partial = true;
  } else if (word.size() > 1 && word[0] == '-') {
    throw UsageError{"unknown option " + word};
  } else if (!positional) {
    positional = args.Take();
  } else {
    throw UsageError{"more than one " + std::string(name) + " given"};
  }
}

// Writes the bytes to the target or standard output; a file error raises velkaro::Error.
void Emit(const Output& output, std::string_view bytes) {
  if (output.path) {
    SaveFileBytes(*output.path, bytes);
    return;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    throw Error(std::string("Cannot write to standard output. ") + std::strerror(errno));
}

// The message, and the source line it stopped at when a source is named.
void ReportError(const Error& error, const std::string* source_path) {
  std::fprintf(stderr, "velkaro-cli: %s\n", error.what());
  if (error.source_line && source_path)
    std::fprintf(stderr, "velkaro-cli: at line %zu of %s\n", *error.source_line + 1,
                 source_path->c_str());
}

// Runs a conversion that fills `result`, then writes it; on an error, the partial result only
// when asked for.
template <typename Convert>
int ConvertAndEmit(const Output& output, LineList& result, Convert&& convert) {
  try {
    convert();
  } catch (const Error&) {
    if (output.keep_partial) {
      try {
        Emit(output, result.buffer());
      } catch (const Error& write_error) {
        std::fprintf(stderr, "velkaro-cli: %s\n", write_error.what());
      }
    }
    throw;
  }
  Emit(output, result.buffer());
  return 0;
}

// ---- The streamed way -----------------------------------------------------------------------
//
// A conversion normally reads its sources window by window and writes its result as it grows:
// into a temporary file beside OUT, or into memory that goes to standard output when the
// conversion has ended. Only the source's window is held, for a source of any size.
// Where that way cannot go on (a source that cannot be read, a result that cannot be written),
// it gives up without a trace: nothing on standard output or error, OUT as it was. The
// conversion then runs again the plain way above, which ends exactly as it always has. Only
// regular files are streamed, since a pipe could not be read again.

struct GiveUp {};

// A result held until it is published: chunks mapped directly with large pages asked for, so
// that holding it costs one copy and a fault per 2 MB, where a file in memory took a kernel
// page per 4 KB written.
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() {
    for (const Chunk& chunk : chunks_) ::munmap(chunk.data, kChunkSize);
  }

  // GiveUp when no memory can be had.
  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().used == kChunkSize) Open();
      Chunk& chunk = chunks_.back();
      const std::size_t n = std::min(bytes.size(), kChunkSize - chunk.used);
      std::memcpy(chunk.data + chunk.used, bytes.data(), n);
      chunk.used += n;
      bytes.remove_prefix(n);
    }
  }

  // Every byte written to `fd`; false, with errno set, when that fails.
  bool WriteTo(int fd) const {
    for (const Chunk& chunk : chunks_) {
      for (std::size_t done = 0; done < chunk.used;) {
        const ssize_t put = ::write(fd, chunk.data + done, chunk.used - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<std::size_t>(put);
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kChunkSize = 8 << 20;
  struct Chunk {
    char* data;
    std::size_t used;
  };

  void Open() {
    chunks_.reserve(chunks_.size() + 1);  // before mapping, so that nothing mapped is lost
    void* data = ::mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw GiveUp{};
    ::madvise(data, kChunkSize, MADV_HUGEPAGE);
    chunks_.push_back({static_cast<char*>(data), 0});
  }

  std::vector<Chunk> chunks_;
};

// Where a streamed result grows until it is published. For OUT a second thread does the
// writing, so that copying the result into the temporary file, a good part of the work for a
// result several times its source, goes on while the next window is converted. Two blocks
// take turns: one filled from a window while the other is written. A result for standard
// output is held in memory.
class Spool {
 public:
  explicit Spool(const Output& output) {
    if (!output.path) return;
    try {
      file_.emplace(*output.path);
      free_.resize(2);
      writer_ = std::thread([this] { WriteBlocks(); });
    } catch (const Error&) {
      throw GiveUp{};
    } catch (const std::system_error&) {  // no thread
      throw GiveUp{};
    }
  }
  ~Spool() { StopWriting(); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Hands the lines over to be written; GiveUp once writing has failed.
  void Write(const LineList& lines) {
    if (!file_) {
      held_.Append(lines.buffer());
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
    if (failed_) throw GiveUp{};
    std::string block = std::move(free_.back());
    free_.pop_back();
    lock.unlock();
    block.assign(lines.buffer());
    lock.lock();
    full_.push_back(std::move(block));
    changed_.notify_all();
  }

  // OUT replaced (GiveUp when that fails, with nothing changed), or the result written to
  // standard output: an Error once some of it may have gone out, as the plain way's.
  void Publish() {
    StopWriting();
    if (failed_) throw GiveUp{};
    if (file_) {
      try {
        file_->Commit();
      } catch (const Error&) {
        throw GiveUp{};
      }
      return;
    }
    if (!held_.WriteTo(STDOUT_FILENO))
      throw Error(std::string("Cannot write to standard output. ") + std::strerror(errno));
  }

 private:
  // The writer thread: every block handed over, in order, until told to stop.
  void WriteBlocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !full_.empty(); });
      if (full_.empty()) return;
      std::string block = std::move(full_.front());
      full_.pop_front();
      const bool write = !failed_;
      lock.unlock();
      bool written = write;
      if (write) {
        try {
          file_->Write(block);
        } catch (const Error&) {
          written = false;
        }
      }
      block.clear();
      lock.lock();
      if (!written) failed_ = true;
      free_.push_back(std::move(block));
      changed_.notify_all();
    }
  }

  // Waits until every block handed over is written, and ends the writer thread.
  void StopWriting() {
    if (!writer_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }

  std::optional<FileReplacement> file_;
  HeldBytes held_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;  // blocks to write, in order
  std::vector<std::string> free_;
  bool stop_ = false;
  bool failed_ = false;
  std::thread writer_;
};

// After a conversion error: the partial result when asked for, then the messages, as the plain
// way gives them. A source must first be read to its end, since the plain way reads every
// source whole before converting; a source that cannot be read gives up.
int FinishAfterError(const Error& error, Spool& spool, const LineList& rest, const Output& output,
                     const std::string& source_path, const std::vector<LineReader*>& unread) {
  try {
    for (LineReader* reader : unread) reader->Drain();
  } catch (const Error&) {
    throw GiveUp{};
  }
  if (output.keep_partial) {
    spool.Write(rest);
    try {
      spool.Publish();
    } catch (const Error& write_error) {
      std::fprintf(stderr, "velkaro-cli: %s\n", write_error.what());
    }
  }
  ReportError(error, &source_path);
  return 1;
}

// Publishes a finished result: the exit status, after reporting standard output's error.
int PublishResult(Spool& spool, const std::string* source_path) {
  try {
    spool.Publish();
  } catch (const Error& error) {
    ReportError(error, source_path);
    return 1;
  }
  return 0;
}

// Whether a path names a regular file, found without opening it: opening a pipe would take the
// bytes its writer sends, and the plain way could then not read them again.
bool RegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The streamed gcode command: its exit status, or nothing when it gave up.
std::optional<int> StreamGcode(const std::string& source_path, SourceKind kind,
                               const GcodeFields& fields, const Output& output) {
  if (!RegularFile(source_path)) return std::nullopt;
  try {
    LineReader source(source_path);
    if (!source.regular()) return std::nullopt;
    Spool spool(output);
    LineList result;
    try {
      StreamGcodeJob(kind, source, fields, result, [&](const LineList& lines) { spool.Write(lines); });
    } catch (const Error& error) {
      if (!error.source_line) return std::nullopt;  // the source cannot be read
      return FinishAfterError(error, spool, result, output, source_path, {&source});
    }
    return PublishResult(spool, &source_path);
  } catch (const GiveUp&) {
    return std::nullopt;
  } catch (const Error&) {  // a source that cannot be opened
    return std::nullopt;
  }
}

// The streamed dxf command: its exit status, or nothing when it gave up.
std::optional<int> StreamDrawingCommand(const std::optional<std::string>& plot_path,
                                        const std::optional<std::string>& drill_path,
                                        const Output& output) {
  if ((plot_path && !RegularFile(*plot_path)) || (drill_path && !RegularFile(*drill_path)))
    return std::nullopt;
  try {
    // A list not given holds one empty line, as after start-up.
    const auto plot = plot_path ? std::make_unique<LineReader>(*plot_path)
                                : std::make_unique<LineReader>(LineList::FromBytes("\r\n"));
    const auto drill = drill_path ? std::make_unique<LineReader>(*drill_path) : nullptr;
    if (!plot->regular() || (drill && !drill->regular())) return std::nullopt;
    Spool spool(output);
    LineList result;
    DrawingPass failed_pass = DrawingPass::Plot;
    try {
      StreamDrawing(*plot, drill.get(), result, [&](const LineList& lines) { spool.Write(lines); },
                    &failed_pass);
    } catch (const Error& error) {
      if (!error.source_line) return std::nullopt;  // a source that cannot be read
      const bool in_plot = failed_pass == DrawingPass::Plot;
      std::vector<LineReader*> unread{in_plot ? plot.get() : drill.get()};
      if (in_plot && drill) unread.push_back(drill.get());
      return FinishAfterError(error, spool, result, output,
                              in_plot ? plot_path.value_or("the plot") : drill_path.value_or("the drill file"),
                              unread);
    }
    return PublishResult(spool, nullptr);
  } catch (const GiveUp&) {
    return std::nullopt;
  } catch (const Error&) {  // a source that cannot be opened
    return std::nullopt;
  }
}

int RunGcode(Arguments args) {
  std::optional<std::string> source_path;
  std::optional<SourceKind> kind;
  GcodeFields fields;
  std::optional<std::string> zdown;
  Output output;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--kind") {
      const std::string name = args.TakeValue(word);
      kind = KindNamed(name);
      if (!kind) throw UsageError{"unknown kind '" + name + "' (excellon, hpgl or dxf)"};
    } else if (word == "--feed") {
      fields.feed = args.TakeValue(word);
    } else if (word == "--zup") {
      fields.zup = args.TakeValue(word);
    } else if (word == "--zdown") {
      zdown = args.TakeValue(word);
    } else if (word == "--zzero") {
      fields.zzero = args.TakeValue(word);
    } else if (word == "--ztc") {
      fields.ztc = args.TakeValue(word);
    } else if (word == "--manual-tool-change") {
      const std::string value = args.TakeValue(word);
      if (value != "on" && value != "off")
        throw UsageError{"--manual-tool-change takes on or off, not '" + value + "'"};
      fields.manual_tool_change = value == "on";
    } else {
      TakeCommonWord(args, word, output, source_path, "SOURCE");
    }
  }
  if (!source_path) throw UsageError{"gcode needs a SOURCE file"};
  if (!kind) kind = KindOfExtension(*source_path);
  if (!kind)
    throw UsageError{"cannot tell the kind of '" + *source_path +
                     "' from its extension (.drl, .plt, .dxf): give --kind"};
  fields.zdown = zdown ? *zdown : std::string(DefaultZdown(*kind));

  if (const auto status = StreamGcode(*source_path, *kind, fields, output)) return *status;

  LineList source;
  try {
    source = LoadLines(*source_path);
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  LineList result;
  try {
    return ConvertAndEmit(output, result, [&] { RunGcodeJob(*kind, source, fields, result); });
  } catch (const Error& error) {
    ReportError(error, &*source_path);
    return 1;
  }
}

int RunDxf(Arguments args) {
  std::optional<std::string> plot_path, drill_path;
  Output output;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--drill") {
      drill_path = args.TakeValue(word);
    } else {
      TakeCommonWord(args, word, output, plot_path, "PLOT");
    }
  }
  if (!plot_path && !drill_path) throw UsageError{"dxf needs a PLOT, a --drill file or both"};

  if (const auto status = StreamDrawingCommand(plot_path, drill_path, output)) return *status;

  // A list not given holds one empty line, as after start-up.
  LineList plot = LineList::FromBytes("\r\n");
  LineList drill = LineList::FromBytes("\r\n");
  try {
    if (plot_path) plot = LoadLines(*plot_path);
    if (drill_path) drill = LoadLines(*drill_path);
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  LineList result;
  DrawingPass failed_pass = DrawingPass::Plot;
  try {
    return ConvertAndEmit(output, result,
                          [&] { WriteDrawing(plot, drill_path ? &drill : nullptr, result, nullptr, &failed_pass); });
  } catch (const Error& error) {
    const bool in_plot = failed_pass == DrawingPass::Plot;
    const std::string source_path =
        in_plot ? plot_path.value_or("the plot") : drill_path.value_or("the drill file");
    ReportError(error, &source_path);
    return 1;
  }
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
      }
    }
    if (command == "gcode") return RunGcode(Arguments(argc, argv, 2));
    if (command == "dxf") return RunDxf(Arguments(argc, argv, 2));
    throw UsageError{"unknown command '" + std::string(command) + "'"};
  } catch (const UsageError& error) {
    std::fprintf(stderr, "velkaro-cli: %s\n\n%s", error.message.c_str(), kUsage);
    return 2;
  }
}

}  // namespace
}  // namespace velkaro::cli

int main(int argc, char** argv) { return velkaro::cli::Main(argc, argv); }
