// The user's protected and trusted programs and switched-off rules: read at creation,
// written at every change, and shown on the programs page. Every change makes a new
// snapshot, so a check cycle or a preview keeps the choices it started with.
#pragma once

#include <functional>
#include <memory>

#include "app/ProgramList.h"
#include "engine/RulePolicy.h"
#include "ports/MainView.h"
#include "system/TAbstractInfo.h"

namespace quellox {

class UserChoices {
 public:
  // Binds the programs page's rows to view until destruction.
  explicit UserChoices(MainView& view);
  ~UserChoices();
  UserChoices(const UserChoices&) = delete;
  UserChoices& operator=(const UserChoices&) = delete;

  // Reads them from store and writes every later change there, until Unbind.
  void Load(TAbstractInfo& store);
  void Unbind() { store_ = nullptr; }

  const ProgramChoices& Get() const { return *current_; }
  std::shared_ptr<const ProgramChoices> Current() const { return current_; }
  // The programs page's rows, as they are now.
  const ProgramRows& Rows() const { return rows_; }
  // False when the store refused the write: the change holds for this run only.
  bool Change(const std::function<void(ProgramChoices&)>& change);

 private:
  void ShowRows();

  MainView& view_;
  TAbstractInfo* store_ = nullptr;
  std::shared_ptr<const ProgramChoices> current_ = std::make_shared<const ProgramChoices>();
  ProgramRows rows_;
};

}  // namespace quellox
