// The main routine's steps that the program and the test world share.
#pragma once

#include "ports/MainView.h"
#include "ports/Platform.h"

namespace quellox {

// Without command-line arguments only one instance runs: a second start shows the
// first instance's main window and must end at once (exit code 0). Returns true
// when this process is such a second start. Any argument skips the test.
bool IsSecondInstance(Platform& platform, bool hasArguments);

class TFrmQuellox;

// Creation of a built app (its windows made): FormCreate, and the window shown when this
// is the first start or a second start asked for it meanwhile.
void StartApp(TFrmQuellox& app, MainView& view);

}  // namespace quellox
