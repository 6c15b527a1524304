#include "cli/output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/file_io.h"

namespace velkaro::cli {

namespace {

// A result held until it is published: chunks mapped directly with large pages asked for, so
// that holding it costs one copy and a fault per 2 MB, where a file in memory took a kernel
// page per 4 KB written (bench/run, HPGL + Excellon -> DXF: 0.14 s -> 0.08 s of processor time).
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() {
    for (const Chunk& chunk : chunks_) ::munmap(chunk.data, kChunkSize);
  }

  // False when no memory can be had.
  bool Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if ((chunks_.empty() || chunks_.back().used == kChunkSize) && !Open()) return false;
      Chunk& chunk = chunks_.back();
      const std::size_t n = std::min(bytes.size(), kChunkSize - chunk.used);
      std::memcpy(chunk.data + chunk.used, bytes.data(), n);
      chunk.used += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  template <typename Put>
  void ForEachChunk(Put&& put) const {
    for (const Chunk& chunk : chunks_) put(std::string_view(chunk.data, chunk.used));
  }

 private:
  static constexpr std::size_t kChunkSize = 8 << 20;
  struct Chunk {
    char* data;
    std::size_t used;
  };

  bool Open() {
    chunks_.reserve(chunks_.size() + 1);  // before mapping, so that nothing mapped is lost
    void* data = ::mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return false;
    ::madvise(data, kChunkSize, MADV_HUGEPAGE);
    chunks_.push_back({static_cast<char*>(data), 0});
    return true;
  }

  std::vector<Chunk> chunks_;
};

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
// is converted. Two blocks take turns: one filled from a window while the other is written.
class Result::Spool {
 public:
  explicit Spool(const OutputOptions& output) : path_(output.path) {}
  ~Spool() { StopWriting(); }

  void Write(const LineList& lines) {
    const std::string& bytes = lines.buffer();
    if (bytes.empty() || error_) return;
    if (path_ && !file_) StartFile();
    if (error_) return;
    if (!writer_.joinable()) {
      if (file_ && !file_->direct()) {
        Try([&] { file_->Write(bytes); });
      } else if (!held_.Append(bytes)) {
        error_ = Error("Out of memory");
      }
      return;
    }
    std::unique_lock lock(mutex_);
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

  void Publish() {
    StopWriting();
    if (path_ && !file_ && !error_) StartFile();  // an empty result still replaces OUT
    StopWriting();
    if (error_) throw *error_;
    if (file_) {
      if (file_->direct()) held_.ForEachChunk([&](std::string_view chunk) { file_->Write(chunk); });
      file_->Commit();
      return;
    }
    bool written = true;
    held_.ForEachChunk([&](std::string_view chunk) { written = written && WriteOut(chunk); });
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
      free_.resize(2);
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
void Result::Write(const LineList& lines) { spool_->Write(lines); }
void Result::Publish() { spool_->Publish(); }

void ReportError(const Error& error, const std::string* source) {
  std::fprintf(stderr, "velkaro-cli: %s\n", error.what());
  if (error.source_line && source)
    std::fprintf(stderr, "velkaro-cli: at line %zu of %s\n", *error.source_line + 1, source->c_str());
}

namespace {

void PrintFindings(const FindingList& findings, const SourceNames& sources) {
  for (const RecordedFinding& f : findings.findings()) {
    const std::string& source =
        f.source < sources.names.size() ? sources.names[f.source] : sources.names.back();
    std::fprintf(stderr, "velkaro-cli: %.*s: %s:%zu: %s\n",
                 static_cast<int>(SeverityName(f.severity).size()), SeverityName(f.severity).data(),
                 source.c_str(), f.line + 1, f.text.c_str());
  }
}

}  // namespace

int RunConversion(const OutputOptions& output, const SourceNames& sources,
                  const FindingList& findings,
                  const std::function<void(LineList&, const ConversionOptions&, std::size_t&)>& convert) {
  Result result(output);
  LineList lines;
  ConversionOptions options;
  options.after_window = [&] {
    result.Write(lines);
    lines.clear();
  };
  std::size_t failed_pass = 0;
  try {
    convert(lines, options, failed_pass);
  } catch (const Error& error) {
    if (!error.source_line) {  // a source that cannot be read: nothing is written
      ReportError(error, nullptr);
      return 1;
    }
    if (output.keep_partial) {
      result.Write(lines);
      try {
        result.Publish();
      } catch (const Error& write_error) {
        std::fprintf(stderr, "velkaro-cli: %s\n", write_error.what());
      }
    }
    ReportError(error, &sources.names.at(failed_pass));
    PrintFindings(findings, sources);
    return 1;
  }
  try {
    result.Publish();
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  PrintFindings(findings, sources);
  return 0;
}

}  // namespace velkaro::cli
