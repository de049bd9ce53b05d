// A command-line tool run as a user runs it: a child process whose files live
// in a scratch folder of the test's own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "render_process.h"
#include "tools/render/wav_io.h"

namespace rendertest {

class CliScratchTest : public testing::Test {
protected:
    // program: the tool's path; folderPrefix names the scratch folder.
    CliScratchTest(std::string program, std::string folderPrefix)
        : program_(std::move(program)), folderPrefix_(std::move(folderPrefix)) {}

    void SetUp() override {
        std::string pattern = testing::TempDir() + folderPrefix_ + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
    }
    void TearDown() override {
        for (const std::string& f : files()) std::remove(path(f).c_str());
        rmdir(dir_.c_str());
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Names in the scratch folder.
    std::set<std::string> files() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.insert(n);
            }
            closedir(d);
        }
        return names;
    }

    void write(const std::string& name, const render::Audio& a, render::WavFormat f = render::WavFormat{}) {
        const std::vector<uint8_t> b = render::encodeWav(a, f);
        writeBytes(name, std::string(b.begin(), b.end()));
    }
    void writeBytes(const std::string& name, const std::string& bytes) {
        std::FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    render::Audio read(const std::string& name, render::WavInfo* info = nullptr) {
        render::Audio a;
        const render::WavReadResult r = render::readWav(path(name), a);
        EXPECT_EQ(r.status, render::WavReadStatus::Ok) << r.error;
        if (info) *info = r.info;
        return a;
    }

    // Runs the tool; names of the form "@x" stand for path("x").
    ProcessResult run(std::vector<std::string> args) {
        for (std::string& a : args)
            if (!a.empty() && a[0] == '@') a = path(a.substr(1));
        return runProgram(program_, args, dir_);
    }

    std::string dir_;

private:
    std::string program_, folderPrefix_;
};

} // namespace rendertest
