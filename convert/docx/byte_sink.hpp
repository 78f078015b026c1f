#pragma once
// Where the XML of a package part goes: a string for the small fixed parts, an anonymous
// temporary file for the document body, which grows with the document.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/file_handle.hpp"

namespace quorvane::docx {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

class StringSink : public ByteSink {
  public:
    void write(std::string_view bytes) override { text_.append(bytes); }
    const std::string& text() const noexcept { return text_; }

  private:
    std::string text_;
};

// An unnamed temporary file that the system removes when it is closed, also when the process
// is killed, so it can never meet a file of the user's nor be left behind. Write errors are
// thrown as WriteError naming `output`, the document being written.
class SpoolFile : public ByteSink {
  public:
    explicit SpoolFile(std::string output);
    void write(std::string_view bytes) override;
    // Hands the whole content, from the start, to `consumer` in pieces.
    template <typename Consumer>
    void read_all(Consumer&& consumer);

  private:
    void rewind();
    std::size_t read_chunk(char* buffer, std::size_t size);

    std::string output_;
    FileHandle file_;
};

template <typename Consumer>
void SpoolFile::read_all(Consumer&& consumer) {
    rewind();
    std::string buffer(1 << 16, '\0');
    while (const std::size_t got = read_chunk(buffer.data(), buffer.size())) {
        consumer(std::string_view(buffer.data(), got));
    }
}

}  // namespace quorvane::docx
