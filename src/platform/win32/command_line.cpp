#include "platform/command_line.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, whose types it uses
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/wide.hpp"

namespace qeb {

namespace {

bool hasWildcard(const std::wstring& word) { return word.find_first_of(L"*?") != std::wstring::npos; }

bool isOptionOrList(const std::wstring& word) {
  return !word.empty() && (word[0] == L'-' || word[0] == L'/' || word[0] == L'@');
}

wchar_t folded(wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); }

// '*' any run of characters, '?' any one, letters without case.
bool matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0, starAt = std::wstring_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || folded(pattern[p]) == folded(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::wstring_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// As dir shows them: a pattern is matched against the long name alone (the
// system's search also takes a name whose 8.3 short form matches, so
// "*.txt" would bring in b.txt2), and "*.*" takes names without a dot too.
bool matchesLongName(std::wstring_view pattern, const std::wstring& name) {
  if (matches(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" && name.find(L'.') == std::wstring::npos &&
         matches(pattern, name + L".");
}

// The names of the ordinary files that match the pattern, with the
// pattern's drive and directory in front, in order; none when nothing
// matches. Hidden and system files are left out, as dir leaves them out:
// a wildcard must not bring in, and with -s dispose of, a file the user
// never saw.
std::vector<std::wstring> expand(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  const std::size_t cut = pattern.find_last_of(L"\\/:");
  const std::wstring directory = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
  const std::wstring_view namePattern = std::wstring_view(pattern).substr(directory.size());
  constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & kLeftOut) == 0 && matchesLongName(namePattern, found.cFileName))
      names.push_back(directory + found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool isKeyOption(const std::wstring& word) {
  return word.size() >= 2 && (word[0] == L'-' || word[0] == L'/') && (word[1] == L'k' || word[1] == L'K');
}

// Another process of the same user can read the command line the process
// was started with: with a key on it, all but the program's name is
// blanked once the words are taken.
template <typename Char>
void blankAfterProgramName(Char* p) {
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  for (; *p != '\0'; ++p) *p = ' ';
}

void blankCommandLine(int argc, char** argv) {
  blankAfterProgramName(::GetCommandLineW());
  blankAfterProgramName(::GetCommandLineA());
  // The C runtime's own words, taken from the same line before main.
  for (int i = 1; i < argc && argv != nullptr; ++i)
    for (char* p = argv[i]; *p != '\0'; ++p) *p = ' ';
}

}  // namespace

int runWithCommandLine(int argc, char** argv, int (*run)(int argc, char** argv)) {
  // Standard output redirected to a file is held back by the C runtime
  // until its buffer fills, while standard error goes out at once: with
  // both in one file (2>&1) every listing line would come before every
  // message. Unbuffered, each goes where it was written.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> words;
  bool keyGiven = false;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const std::wstring word = wide[i];
    keyGiven = keyGiven || (i > 0 && isKeyOption(word));
    std::vector<std::wstring> names;
    if (i > 0 && !isOptionOrList(word) && hasWildcard(word)) names = expand(word);
    if (names.empty()) names.push_back(word);
    for (const std::wstring& name : names) words.push_back(detail::utf8Of(name));
  }
  if (wide != nullptr) ::LocalFree(wide);
  if (keyGiven) blankCommandLine(argc, argv);
  if (words.empty()) words.emplace_back("qeb");
  std::vector<char*> utf8Words;
  utf8Words.reserve(words.size() + 1);
  for (std::string& word : words) utf8Words.push_back(word.data());
  utf8Words.push_back(nullptr);
  const int result = run(static_cast<int>(words.size()), utf8Words.data());
  // The words may hold a key text.
  for (std::string& word : words) std::fill(word.begin(), word.end(), '\0');
  return result;
}

// Paths here start with a drive or '\', so every '/' word is an option.
bool slashWordIsOption(std::string_view) { return true; }

// A double quote cannot stand inside a quoted word in cmd: advice never
// needs one.
std::string shellQuoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

}  // namespace qeb
