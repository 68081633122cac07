// A DosFile over bytes in memory, for readers that take an open file.
#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vok::fuzz {

// Holds its own bytes and one position shared by read, readLine and seek. Nothing can be written,
// yet flush and close report success.
class MemoryFile : public DosFile {
  public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(void* buffer, std::size_t length) override {
        // The position can lie past the end, after seek or a last line without newline; the inner
        // min stops the subtraction from wrapping, so such a read gives 0 bytes.
        std::size_t n = std::min(length, bytes_.size() - std::min(pos_, bytes_.size()));
        if (n > 0)
            std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t write(const void*, std::size_t) override { return 0; }
    bool readLine(std::string& line) override {
        if (pos_ >= bytes_.size())
            return false;
        std::size_t end = bytes_.find('\n', pos_);
        if (end == std::string::npos)
            end = bytes_.size();
        line = bytes_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Steps over the newline: "AB" without one leaves the position at 3, beyond its two bytes,
        // and the next call returns false.
        pos_ = end + 1;
        return true;
    }
    bool seek(std::uint32_t offset) override {
        pos_ = offset;
        return true;
    }
    std::uint32_t length() override { return static_cast<std::uint32_t>(bytes_.size()); }
    bool flush() override { return true; }
    bool close() override { return true; }

  private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

} // namespace vok::fuzz
