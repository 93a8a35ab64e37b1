/*
 * Gathers the captions of the program's own windows and boxes into one list, built anew on each
 * call.
 */
#include "app/OwnCaptions.h"

#include "online/OnlineCommands.h"
#include "ports/Dialogs.h"
#include "ports/EditorView.h"
#include "system/Version.h"

namespace quellox {

std::vector<std::string> OwnWindowCaptions() {
  return {kWindowCaption,       kEditorCaption,         kDialogTitle,      kWarningCaption,
          kSaveQuestionCaption, kUploadQuestionCaption, kNewVersionCaption};
}

}  // namespace quellox
