// Every port the core uses, handed around as one bundle.
#pragma once

#include "ports/Desktop.h"
#include "ports/Dialogs.h"
#include "ports/EventLoop.h"
#include "ports/FileSystem.h"
#include "ports/HttpTransport.h"
#include "ports/Locale.h"
#include "ports/Registry.h"
#include "ports/Shell.h"
#include "ports/SignatureVerifier.h"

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
  SignatureVerifier& verifier;
};

}  // namespace quellox
