// An output file that appears under its name only when complete.
//
// The data goes to a fresh temporary file in the destination's folder
// (created with mkstemp, so no existing file is followed or overwritten);
// commit() flushes it and renames it over the destination in one step. If
// commit() is not reached or fails, the temporary file is removed, so a
// failed run leaves neither a partial file nor a changed destination.
#pragma once

#include <cstdio>
#include <string>

namespace render {

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file for `destination`; false with `error` set.
    bool open(const std::string& destination, std::string& error);
    std::FILE* stream() { return file_; }
    // Completes the file and moves it to the destination; false with `error`.
    bool commit(std::string& error);
    // Removes the temporary file (also done by the destructor).
    void discard();

private:
    std::FILE* file_ = nullptr;
    std::string destination_;
    std::string temporary_;
};

} // namespace render
