// The rules in memory and the two files they come from: the public database, read once,
// and the user's own rules, written back after each confirmed change. The rule list on
// the main window shows what is here.
#pragma once

#include <string>

#include "app/RuleList.h"
#include "ports/FileSystem.h"
#include "ports/MainView.h"

namespace quellox {

inline constexpr const char* kPublicDataFile = "PublicData.txt";
inline constexpr const char* kPrivateDataFile = "PrivateData.txt";

// A rule the user confirmed in the editor: a new one (Index -1) or the one in row Index.
struct EditedRule {
  int Index = -1;
  TRuleInfo Rule;
};

class RuleStore {
 public:
  RuleStore(FileSystem& files, MainView& view);
  ~RuleStore();
  RuleStore(const RuleStore&) = delete;
  RuleStore& operator=(const RuleStore&) = delete;

  // NotOpened: the file is there but could not be opened (another program holds it past
  // the file system's short wait); nothing was added, and the user's file is not written
  // over in this run.
  enum class LoadOutcome { Missing, Loaded, Malformed, Unreadable, NotOpened };
  // Adds the file's rules after those already here. firstLine gets the file's first line
  // when it could be read (the database's date).
  LoadOutcome Load(const std::string& fileName, bool isPublic, std::string* firstLine);

  const RuleList& Rules() const { return rules_; }
  // What the list shows beside each rule: switched off, how often it blocked.
  void SetMarks(const RuleMarks* marks) { rows_.SetMarks(marks); }
  // A row's marks changed.
  void RowChanged(int index) { view_.RowChanged(MainList::lvData, index); }
  // A rule from the editor goes in as one of the user's own.
  void Apply(const EditedRule& edited);
  void Delete(int index);

  // A confirmed change is not on disk yet.
  bool HasUnsaved() const { return unsaved_; }
  // Whether the user's rules may be written: this run read their file whole (or there was
  // none), and the program has not ended.
  bool CanWrite() const { return privateReadable_ && !closed_ && !readOnly_; }
  // Another copy of the program works on the same files: this one writes none of them.
  void SetReadOnly() { readOnly_ = true; }
  // Writes the user's rules; false when the file was not written.
  bool Write(int todayStamp);
  // The program ends: no rules, and nothing is written from now on.
  void Close();

  int PublicDbDate() const { return publicDbDate_; }
  void SetPublicDbDate(int date) { publicDbDate_ = date; }

 private:
  FileSystem& files_;
  MainView& view_;
  RuleList rules_;
  RuleRows rows_{rules_};
  int publicDbDate_ = 0;
  bool unsaved_ = false;          // a confirmed change that PrivateData.txt does not hold yet
  bool privateReadable_ = false;  // PrivateData.txt read whole this run, or none there
  bool closed_ = false;
  bool readOnly_ = false;
};

}  // namespace quellox
