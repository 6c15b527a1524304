#include "cli/output.h"

#include <langinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "convert/jobs.h"
#include "core/cp1251.h"
#include "core/file_io.h"

namespace velkaro::cli {

namespace {

// A result held until it is published: chunks mapped directly with large pages asked for, so
// that holding it costs one copy and a fault per 2 MB, where a file in memory takes a kernel
// page per 4 KB written and a growing string copies what it holds each time it grows (bench/run,
// HPGL + Excellon -> DXF). Past kSpillAt it spills to an anonymous temporary file (bounded
// memory: bench/README.md, "Standard output in bounded memory"), one chunk then serving as the
// file's buffer; where no such file can be made, it goes on in memory.
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() {
    for (const Chunk& chunk : chunks_) ::munmap(chunk.data, kChunkSize);
    if (spill_ >= 0) ::close(spill_);
  }

  // False when the bytes cannot be held: no memory (failure() none), or the temporary file
  // cannot take them (failure() says why).
  bool Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().used == kChunkSize) {
        if (spill_ >= 0) {
          if (!Drain()) return false;
        } else if (chunks_.size() * kChunkSize >= kSpillAt && !spill_failed_) {
          if (!Spill()) return false;
        }
        if ((chunks_.empty() || chunks_.back().used == kChunkSize) && !Open()) return false;
      }
      Chunk& chunk = chunks_.back();
      const std::size_t n = std::min(bytes.size(), kChunkSize - chunk.used);
      std::memcpy(chunk.data + chunk.used, bytes.data(), n);
      chunk.used += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  const std::optional<Error>& failure() const { return failure_; }

  // Every byte held, in order, in pieces; false, errno set, where the temporary file cannot be
  // read back, or where `put` returns false.
  template <typename Put>
  bool ForEachChunk(Put&& put) {
    if (spill_ >= 0) {
      for (off_t at = 0; at < spilled_;) {
        std::string_view block;
        if (!ReadBack(at, block) || !put(block)) return false;
        at += static_cast<off_t>(block.size());
      }
    }
    for (const Chunk& chunk : chunks_)
      if (!put(std::string_view(chunk.data, chunk.used))) return false;
    return true;
  }

 private:
  static constexpr std::size_t kChunkSize = 8 << 20;
  static constexpr std::size_t kSpillAt = 32 << 20;
  struct Chunk {
    char* data;
    std::size_t used;
  };

  bool Open() {
    chunks_.reserve(chunks_.size() + 1);  // before mapping, so that nothing mapped is lost
    void* data =
        ::mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    ::madvise(data, kChunkSize, MADV_HUGEPAGE);
    chunks_.push_back({static_cast<char*>(data), 0});
    return true;
  }

  // Moves every chunk into a new temporary file, keeping the first for its buffer.
  bool Spill() {
    spill_ = OpenAnonymousTemporary(folder_);
    if (spill_ < 0) {
      spill_failed_ = true;
      return true;
    }
    for (Chunk& chunk : chunks_)
      if (!Put(chunk)) return false;
    for (std::size_t k = 1; k < chunks_.size(); ++k) ::munmap(chunks_[k].data, kChunkSize);
    chunks_.resize(1);
    return true;
  }

  // The buffer's bytes into the temporary file, the buffer emptied.
  bool Drain() { return Put(chunks_.front()); }

  bool Put(Chunk& chunk) {
    for (std::size_t done = 0; done < chunk.used;) {
      const ssize_t put = ::write(spill_, chunk.data + done, chunk.used - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        failure_ = Error("Cannot hold the result in a temporary file in \"" + FullPath(folder_) +
                         "\". " + std::strerror(errno));
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    spilled_ += static_cast<off_t>(chunk.used);
    chunk.used = 0;
    return true;
  }

  // Up to a block of the temporary file from `at`, into the read-back buffer.
  bool ReadBack(off_t at, std::string_view& block) {
    if (back_.empty()) back_.resize(1 << 20);
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(spilled_ - at, static_cast<off_t>(back_.size())));
    for (;;) {
      const ssize_t got = ::pread(spill_, back_.data(), want, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;  // the file lost bytes it was given
        return false;
      }
      block = std::string_view(back_.data(), static_cast<std::size_t>(got));
      return true;
    }
  }

  std::vector<Chunk> chunks_;
  int spill_ = -1;  // the temporary file, once spilled
  off_t spilled_ = 0;
  bool spill_failed_ = false;  // none could be made: held in memory
  std::string folder_;
  std::string back_;
  std::optional<Error> failure_;
};

// Whether the terminal's encoding, as the locale names it, is other than Windows-1251: UTF-8
// on Debian, and what terminals take today when the locale names none (C, POSIX).
bool TerminalTakesUtf8() {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  return codeset != "CP1251" && codeset != "WINDOWS-1251";
}

// Every byte to standard output; false, with errno set, when that fails.
bool WriteOut(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

// For OUT a second thread does the writing, so that copying the result into the temporary file,
// a good part of the work for a result several times its source, goes on while the next window
// is converted. Two blocks take turns, double buffering: one filled from a window while the
// other is written (bench/run's "With -o" column).
class Result::Spool {
 public:
  explicit Spool(const OutputOptions& output) : path_(output.path) {}
  ~Spool() { StopWriting(); }

  void Write(std::string_view bytes) {
    if (bytes.empty() || error_) return;
    if (path_ && !file_) StartFile();
    if (error_) return;
    if (!writer_.joinable()) {
      if (file_ && !file_->direct()) {
        Try([&] { file_->Write(bytes); });
      } else if (!held_.Append(bytes)) {
        error_ = held_.failure() ? *held_.failure() : Error("Out of memory");
      }
      return;
    }
    std::unique_lock lock(mutex_);
    if (bytes.size() > kLargestBlock) {
      // A window larger than a block is worth (a one-line plot read fully) is written here once
      // the writer has written all before it: a copy would hold it twice, and keep a block of
      // its size to the end (bench/README.md, "A 50 MB plot on one line").
      changed_.wait(lock, [&] { return failed_ || free_.size() == kBlocks; });
      if (failed_) return;
      lock.unlock();
      std::optional<Error> error;
      try {
        file_->Write(bytes);
      } catch (const Error& e) {
        error = e;
      }
      if (!error) return;
      lock.lock();
      failed_ = true;
      error_ = std::move(error);
      return;
    }
    changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
    if (failed_) return;
    std::string block = std::move(free_.back());
    free_.pop_back();
    lock.unlock();
    block.assign(bytes);
    lock.lock();
    full_.push_back(std::move(block));
    changed_.notify_all();
  }

  void RaiseFailure() {
    const std::lock_guard lock(mutex_);
    if (error_) throw *error_;
  }

  void Publish() {
    StopWriting();
    if (path_ && !file_ && !error_) StartFile();  // an empty result still replaces OUT
    StopWriting();
    if (error_) throw *error_;
    if (file_) {
      if (file_->direct() && !held_.ForEachChunk([&](std::string_view chunk) {
            file_->Write(chunk);
            return true;
          }))
        throw Error(messages::CannotCreate(FullPath(*path_), std::strerror(errno)));
      file_->Commit();
      if (const std::optional<uid_t> owner = file_->owner_not_kept())
        Say("velkaro-cli: warning: %s\n", ReplacedAsCurrentUser(*path_, *owner).c_str());
      return;
    }
    // A terminal shows text in its own encoding: the program's Windows-1251 comments would be
    // mojibake there. Into a file or a pipe the bytes stay those the window saves.
    const bool terminal = ::isatty(STDOUT_FILENO) && TerminalTakesUtf8();
    std::string converted;
    const bool written = held_.ForEachChunk([&](std::string_view chunk) {
      return WriteOut(terminal ? Utf8OfCp1251(chunk, converted) : chunk);
    });
    if (!written)
      throw Error(std::string("Cannot write to standard output. ") + std::strerror(errno));
  }

 private:
  template <typename Action>
  void Try(Action&& action) {
    try {
      action();
    } catch (const Error& error) {
      error_ = error;
    }
  }

  void StartFile() {
    Try([&] { file_.emplace(*path_); });
    if (error_ || file_->direct()) return;
    try {
      free_.resize(kBlocks);
      writer_ = std::thread([this] { WriteBlocks(); });
    } catch (const std::system_error&) {  // no thread: the windows are written in turn
    }
  }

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
      std::optional<Error> error;
      if (write) {
        try {
          file_->Write(block);
        } catch (const Error& e) {
          error = e;
        }
      }
      block.clear();
      lock.lock();
      if (error) {
        failed_ = true;
        error_ = std::move(error);
      }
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

  static constexpr std::size_t kBlocks = 2;
  static constexpr std::size_t kLargestBlock = 16 << 20;
  std::optional<std::string> path_;
  std::optional<FileReplacement> file_;
  std::optional<Error> error_;  // the first failure, raised by Publish
  HeldBytes held_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;  // blocks to write, in order
  std::vector<std::string> free_;
  bool stop_ = false;
  bool failed_ = false;
  std::thread writer_;
};

Result::Result(const OutputOptions& output) : spool_(std::make_unique<Spool>(output)) {}
Result::~Result() = default;
void Result::Write(const LineList& lines) {
  spool_->Write(lines.buffer());
}
void Result::WriteBytes(std::string_view bytes) {
  spool_->Write(bytes);
}
void Result::RaiseFailure() {
  spool_->RaiseFailure();
}
void Result::Publish() {
  spool_->Publish();
}

namespace {
thread_local std::string* captured_messages = nullptr;

// Whether messages reach a terminal, where a source's control characters quoted in them (an
// error's text, a finding's detail) would act: set its title, clear it. Captured messages go to
// standard error too, later.
bool MessagesOnTerminal() {
  return ::isatty(STDERR_FILENO);
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Every control character (below 0x20, tab too, and 0x7f) as \xHH, but the line's own end.
std::string EscapedControls(std::string_view text) {
  const bool line = !text.empty() && text.back() == '\n';
  if (line) text.remove_suffix(1);
  std::string shown;
  shown.reserve(text.size() + 1);
  for (const char c : text) {
    if (IsControl(c)) {
      const auto byte = static_cast<unsigned char>(c);
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  if (line) shown += '\n';
  return shown;
}

bool HasControls(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::any_of(text.begin(), text.end(), IsControl);
}
}  // namespace

void Say(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  if (MessagesOnTerminal() && HasControls(text)) text = EscapedControls(text);
  if (captured_messages) {
    captured_messages->append(text);
  } else {
    std::fputs(text.c_str(), stderr);
  }
}

CaptureMessages::CaptureMessages(std::string& into) : previous_(captured_messages) {
  captured_messages = &into;
}
CaptureMessages::~CaptureMessages() {
  captured_messages = previous_;
}

bool RefusedOverSource(const OutputOptions& output, const std::vector<std::string>& sources) {
  if (!output.path) return false;
  for (const std::string& source : sources) {
    if (WouldReplace(*output.path, source == "-" ? "/dev/stdin" : source)) {
      Say("velkaro-cli: %s would be written over the source %s: nothing written\n",
          output.path->c_str(), source.c_str());
      return true;
    }
  }
  return false;
}

void ReportError(const Error& error, const std::string* source) {
  Say("velkaro-cli: %s\n", error.what());
  if (error.source_line && source)
    Say("velkaro-cli: at line %zu of %s\n", *error.source_line + 1, source->c_str());
}

void PrintFindings(const FindingList& findings, const SourceNames& sources) {
  for (const RecordedFinding& f : findings.findings()) {
    const std::string& source = f.source == kWrittenProgram       ? sources.program
                                : f.source < sources.names.size() ? sources.names[f.source]
                                                                  : sources.names.back();
    Say("velkaro-cli: %.*s: %s:%zu: %s\n", static_cast<int>(SeverityName(f.severity).size()),
        SeverityName(f.severity).data(), source.c_str(), f.line + 1, f.text.c_str());
  }
}

namespace {

// On a terminal, a conversion that lasts over a second shows where it stands on standard
// error, "velkaro-cli: FILE 45 % 120 MB/s", rewritten in place a few times a second and cleared
// when the conversion ends. Never into a file or a pipe, nor for conversions run side by side.
class ProgressLine {
 public:
  ProgressLine() : shown_(::isatty(STDERR_FILENO) && !captured_messages) {
    // For tests: the delay, in milliseconds, before the line first shows.
    if (const char* delay = std::getenv("VELKARO_PROGRESS_DELAY_MS"))
      delay_ = std::chrono::milliseconds(std::atol(delay));
  }
  ~ProgressLine() {
    if (drawn_) std::fputs("\r\x1b[K", stderr);
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }

  void Update(const LineReader& source, const std::string& name) {
    const auto now = Clock::now();
    if (now - start_ < delay_ || (drawn_ && now - last_ < std::chrono::milliseconds(100))) return;
    last_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytes = static_cast<double>(source.bytes_read()) / 1e6;
    std::string percent;
    if (source.size() != 0) {  // appended, not " " + text: GCC 12's -Wrestrict at -O3
      percent = " ";
      percent += std::to_string(source.bytes_read() * 100 / source.size());
      percent += " %";
    }
    std::fprintf(stderr, "\r\x1b[Kvelkaro-cli: %s%s %.0f MB/s",
                 HasControls(name) ? EscapedControls(name).c_str() : name.c_str(), percent.c_str(),
                 seconds > 0 ? megabytes / seconds : 0.0);
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  bool drawn_ = false;
  std::chrono::milliseconds delay_{1000};
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_;
};

}  // namespace

int RunConversion(
    const OutputOptions& output, const SourceNames& sources, const FindingList& findings,
    const std::function<void(LineList&, const ConversionOptions&, std::size_t&)>& convert) {
  std::optional<Result> result(std::in_place, output);
  LineList lines;
  ConversionOptions options;
  options.after_window = [&] {
    result->Write(lines);
    lines.clear();
    result->RaiseFailure();  // an output that cannot be written stops the conversion here
  };

  std::optional<ProgressLine> progress;
  progress.emplace();
  std::size_t passes_seen = 0;
  const LineReader* current = nullptr;
  if (progress->shown()) {
    options.window_read = [&](const LineReader& source) {
      if (&source != current) {  // the next source of a drawing
        current = &source;
        ++passes_seen;
      }
      const std::size_t pass = passes_seen == 0 ? 0 : passes_seen - 1;
      progress->Update(source, sources.names.at(std::min(pass, sources.names.size() - 1)));
    };
  }
  // A conversion that starts again (the auto reading) drops what it wrote: a new result, the
  // old one's temporary file removed unpublished; the progress counts its sources again.
  options.restart = [&] {
    result.reset();
    result.emplace(output);
    passes_seen = 0;
    current = nullptr;
  };
  std::size_t failed_pass = 0;
  try {
    convert(lines, options, failed_pass);
    progress.reset();  // cleared before anything else is said
  } catch (const Error& error) {
    progress.reset();
    if (!error.source_line) {  // a source that cannot be read: nothing is written
      ReportError(error, nullptr);
      return 1;
    }
    if (output.keep_partial) {
      result->Write(lines);
      try {
        result->Publish();
      } catch (const Error& write_error) {
        Say("velkaro-cli: %s\n", write_error.what());
      }
    }
    ReportError(error, &sources.names.at(failed_pass));
    PrintFindings(findings, sources);
    return 1;
  }
  try {
    result->Publish();
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  PrintFindings(findings, sources);
  const auto& all = findings.findings();
  const bool danger = std::any_of(all.begin(), all.end(), [](const RecordedFinding& f) {
    return f.source == kWrittenProgram && f.severity == Severity::Danger;
  });
  return danger ? 3 : 0;
}

}  // namespace velkaro::cli
