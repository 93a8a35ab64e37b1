// Every port the core uses, handed around as one bundle.
#pragma once

#include "platform/ports/Desktop.h"
#include "platform/ports/Dialogs.h"
#include "platform/ports/EventLoop.h"
#include "platform/ports/FileSystem.h"
#include "platform/ports/HttpTransport.h"
#include "platform/ports/Locale.h"
#include "platform/ports/Registry.h"
#include "platform/ports/Shell.h"

namespace quellox {

struct Platform {
  Desktop& desktop;
  Registry& registry;
  FileSystem& files;
  Locale& locale;
  HttpRequester& http;
  Shell& shell;
  Dialogs& dialogs;
  EventLoop& loop;
};

}  // namespace quellox
