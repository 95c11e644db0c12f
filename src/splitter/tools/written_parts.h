// Part files already written in a directory: which there are, by part
// number, and the line limit their closing blocks tell, for the check that
// compares them with the split and for a restart that writes among them.
#ifndef TNCSPLIT_SPLITTER_TOOLS_WRITTEN_PARTS_H_
#define TNCSPLIT_SPLITTER_TOOLS_WRITTEN_PARTS_H_

#include <map>
#include <string>

// The part files in directory ("" for the current one, else ending in a
// separator) by part number, each under the spelling that a split would
// write to: the one in capitals when there is one, else the first in byte
// order.
std::map<int, std::string> listPartFiles(const std::string& directory);

// The answer (LINES) the part files were cut with, by the count: a full
// part's closing block begins one past the line limit, whatever was lost or
// doubled before it. The part files that end with a closing block vote, the
// first few of them, so that one edited or spoilt file does not decide;
// 0 when none ends with one that tells a limit. `part` is left with the
// number of the first part file whose closing block gave the answer.
long answerOfPartFiles(const std::string& directory, const std::map<int, std::string>& parts, int& part);

#endif  // TNCSPLIT_SPLITTER_TOOLS_WRITTEN_PARTS_H_
