/*
 * Tests that TTraceLog writes nothing until `config` names a file, then writes each logged line to
 * that file at once. It also checks that destroying the log appends one closing rule, and that a
 * path in a missing directory throws.
 */
#include "framework/comptrace.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vdn {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TraceDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the trailing XXXXXX in place, so the array must be writable and end with
    // them.
    char tmpl[] = "/tmp/vdn_trace_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(TraceDir, FileFollowsEveryLineAndIsClosedOnce) {
  const std::string path = dir + "/comp.trace";
  {
    TTraceLog log;
    EXPECT_FALSE(log.DoTrace());
    log.config(path, true);
    EXPECT_TRUE(log.DoTrace());
    log.logText("Starting Init1");
    // The file is re-read while the log still exists, which shows each line reaches disk before
    // destruction.
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind("Trace started ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\r\nStarting Init1\r\n"), std::string::npos) << text;
    log.logText("Init rate");
    EXPECT_NE(readFile(path).find("Starting Init1\r\nInit rate\r\n"), std::string::npos);
  }
  const std::string text = readFile(path);
  const std::string closing = "\r\n" + std::string(43, '=') + "\r\nTrace file completed: ";
  EXPECT_NE(text.find(closing), std::string::npos) << text;
  // A run of 44 '=' would mean a longer rule than the 43-character closing one.
  EXPECT_EQ(text.find(std::string(44, '=')), std::string::npos);
}

TEST_F(TraceDir, UnconfiguredLogWritesNothing) {
  {
    TTraceLog log;
    log.logText("line");
    // An unconfigured log still keeps its lines in memory: three entries, the second empty.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[1], "");
  }
  // `test -z` on `ls -A` output exits 0 only for an empty directory.
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir + "')\"").c_str()), 0);
  TTraceLog bad;
  EXPECT_THROW(bad.config(dir + "/missing/x.trace", true), std::runtime_error);
}

}  // namespace
}  // namespace vdn
