// Today's date as the number yymmdd, as the rule files keep it.
#pragma once

#include "ports/Types.h"

namespace quellox {

// 6 July 2016 gives 160706; a year below 10 loses its leading zero (90102 for 2 Jan 2009).
int TodayStamp(const LocalTime& now);

}  // namespace quellox
