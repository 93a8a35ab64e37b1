// One simulated machine with Quellox on it: every port simulated, the main window
// and the rule editor wired as the real program wires them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainRoutine.h"
#include "app/TFrmNewItem.h"
#include "app/TFrmQuellox.h"
#include "platform/sim/SimEditorView.h"
#include "platform/sim/SimMainView.h"
#include "platform/sim/SimPlatform.h"
#include "system/DiagnosticLog.h"

namespace quellox::testing {

inline constexpr ProcessId kOwnPid = 100;
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

class AppWorld : public SimPlatform {
 public:
  AppWorld() {
    desktop.AddProcess(kOwnPid, {"\\Device\\HarddiskVolume2\\Program Files\\Quellox\\Quellox.exe"});
    desktop.SetDrive('C', "\\Device\\HarddiskVolume2");
  }

  // The diagnostic log's lines, as the debugger would show them.
  std::vector<std::string> logLines;
  DiagnosticSinks diagnostics{[this](std::string_view line) { logLines.emplace_back(line); }};
  SimMainView view{desktop, loop, kOwnPid};
  SimEditorView editorView{desktop, loop, kOwnPid};
  std::unique_ptr<TFrmQuellox> frm;
  TFrmNewItem* editor = nullptr;  // the app's

  // The main routine's steps: the app, its views wired to it, then its creation.
  void Start() {
    Build();
    StartApp(*frm, view);
  }

  // The app, which binds its views, before creation.
  void Build() {
    frm = std::make_unique<TFrmQuellox>(platform, view, editorView);
    editor = &frm->Editor();
    editorView.OnFocusTimer = [this] { editor->tmrFocusTimer(); };
    editorView.OnPreviewTimer = [this] { editor->tmrPreviewTimer(); };
    editorView.OnFieldsChanged = [this] { editor->FieldsChanged(); };
  }

  // The user switches a rule list row off, or on again, from its menu's 停用 / 启用.
  void ToggleRuleOff(int row) {
    view.Selected = row;
    frm->Command(MainCommand::btnRuleOnOffClick);
  }

  // A machine on which Quellox has run before (no first-start steps).
  void MarkStartedBefore() {
    registry.PutRaw(RegRoot::CurrentUser, "SOFTWARE\\quellox", "FirstTimeRun", {RegType::Dword, {0, 0, 0, 0}});
  }

  void PutPublic(const std::string& lines) { files.Put("PublicData.txt", kUtf8Bom + lines); }
  void PutPrivate(const std::string& lines) { files.Put("PrivateData.txt", kUtf8Bom + lines); }
  std::string Private() const { return files.Get("PrivateData.txt").value_or("<missing>"); }
};

}  // namespace quellox::testing
