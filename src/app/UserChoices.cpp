/*
 * Holds the choices as snapshots: a change edits a copy, swaps it in, refreshes the rows and then
 * saves.
 */
#include "app/UserChoices.h"

#include <algorithm>

namespace quellox {

UserChoices::UserChoices(MainView& view) : view_(view) { view_.SetRowSource(MainList::lvPrograms, &rows_); }

UserChoices::~UserChoices() { view_.SetRowSource(MainList::lvPrograms, nullptr); }

void UserChoices::Load(TAbstractInfo& store) {
  store_ = &store;
  current_ = std::make_shared<const ProgramChoices>(LoadProgramChoices(store));
  ShowRows();
}

bool UserChoices::Change(const std::function<void(ProgramChoices&)>& change) {
  auto next = std::make_shared<ProgramChoices>(*current_);
  change(*next);
  current_ = std::move(next);
  ShowRows();
  // Without a store nothing is written and the result is true.
  return !store_ || SaveProgramChoices(*store_, *current_);
}

void UserChoices::ShowRows() {
  const int before = rows_.Count();
  rows_.Fill(*current_);
  // A name joins or leaves in the middle: every row that stays may show another program.
  view_.SetRowCount(MainList::lvPrograms, rows_.Count());
  // Only rows that existed before need this: going from 3 rows to 5 reports 0 to 2.
  for (int row = 0; row < std::min(before, rows_.Count()); ++row) view_.RowChanged(MainList::lvPrograms, row);
}

}  // namespace quellox
