/*
 * Runs html_tree.py on an HTML file through a shell pipe and returns its output split into lines.
 * A pipe that cannot be opened or a non-zero exit status becomes a test failure, not an exception,
 * so callers still get whatever lines were read.
 */
#include "tests/support/HtmlTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace HtmlTree {

namespace {

// Text as one word of the shell, whatever it holds.
std::string Quoted(const std::string& Text) {
  std::string q = "'";
  // A single quote closes the word, adds an escaped quote and opens it again: a'b becomes
  // 'a'\''b'.
  for (const char c : Text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

} // namespace

std::vector<std::string> Parse(const std::string& File) {
  const std::string script = std::string(QUELDA_TEST_SUPPORT_DIR) + "/html_tree.py";
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " " + Quoted(script) + " " + Quoted(File);
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return lines;
  }
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  const int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << command << " ended with " << status;
  return lines;
}

} // namespace HtmlTree
