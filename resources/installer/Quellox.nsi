; Quellox's per-user installer: no administrator rights, into the user's own programs folder,
; so the rule files and the block log beside the program stay writable. One installer holds
; the 64-bit and the 32-bit build and installs the one the machine runs natively.
;
; Built by scripts/release with makensis; it passes:
;   VERSION        the program's version text ("3.01")
;   VERSION4       the same as four numbers for the version resource ("3.0.1.0")
;   PUBLISHER      publisher and copyright holder
;   WIN64_EXE      path of the 64-bit Quellox.exe
;   WIN32_EXE      path of the 32-bit Quellox.exe
;   PUBLIC_DATA    path of the PublicData.txt to ship
;   PUBLIC_DATE    the date on that database's first line, as a whole number
;   ICON           the program's icon (resources/gen/mainicon.ico), as an absolute path
;   OUTFILE        where the installer goes
;   SIGN           optional: a command that signs the file named by %1 (uninstaller, installer)
;
; Command line: /S installs silently (no start at the end); /D=dir installs elsewhere.
; The uninstaller takes /S too: silent, keeping the user's rules and block log.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Quellox"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quellox"
; The program's own names: its settings key, its autostart value, its main window's class.
!define SETTINGS_KEY "SOFTWARE\quellox"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "QUELLOX"
!define MAIN_WINDOW_CLASS "TFrmQuellox"
; How long a running Quellox gets to write its rules and end.
!define END_WAIT_MS 15000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quellox.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunQuellox)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program speaks Chinese; the installer follows the user's language, Chinese first.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString RunQuellox ${LANG_SIMPCHINESE} "启动 Quellox"
LangString RunQuellox ${LANG_ENGLISH} "Start Quellox"
LangString StillRunning ${LANG_SIMPCHINESE} "Quellox 还在运行，没有退出(也许它正开着一个对话框)。$\r$\n请关闭它的对话框或从托盘菜单选择“退出”，然后点“重试”。"
LangString StillRunning ${LANG_ENGLISH} "Quellox is still running (it may have a dialog open).$\r$\nClose its dialog or choose 退出 in its tray menu, then click Retry."
LangString NotEnded ${LANG_SIMPCHINESE} "Quellox 仍在运行，已取消。"
LangString NotEnded ${LANG_ENGLISH} "Quellox is still running; cancelled."
LangString KeepData ${LANG_SIMPCHINESE} "保留您的规则(PrivateData.txt)和拦截记录(拦截记录.txt)吗？$\r$\n选“是”，以后重新安装时它们仍然有效。"
LangString KeepData ${LANG_ENGLISH} "Keep your rules (PrivateData.txt) and the block log (拦截记录.txt)?$\r$\nChoose Yes to have them again after a later install."

Var WasRunning

; Ends every Quellox started from $INSTDIR through the program's own ending: a WM_CLOSE
; from another program is handled like 退出 in the tray menu, so a confirmed rule change
; that is not on disk yet is written first. Copies started from another folder are left
; alone. A copy that does not end in time (a dialog of its own is open) is named to the
; user, who may retry; a silent run gives up.
!macro DEFINE_END_QUELLOX un
Function ${un}EndQuellox
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  StrCpy $WasRunning 0
  again:
  StrCpy $R0 0
  next:
    FindWindow $R0 "${MAIN_WINDOW_CLASS}" "" 0 $R0
    IntPtrCmp $R0 0 done
    System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1) i'
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i R1) p .R2'
    IntPtrCmp $R2 0 next
    StrCpy $R3 ""
    System::Call 'kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i ${NSIS_MAX_STRLEN}) i .R4'
    ${If} $R4 <> 0
    ${AndIf} $R3 == "$INSTDIR\Quellox.exe"
      StrCpy $WasRunning 1
      ; Refused when Quellox runs with higher rights than the installer (an elevated
      ; start): then the user has to end it.
      System::Call 'user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0) i .R4'
      ${If} $R4 <> 0
        System::Call 'kernel32::WaitForSingleObject(p R2, i ${END_WAIT_MS}) i .R4'
      ${Else}
        StrCpy $R4 1
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R2)'
      ${If} $R4 <> 0
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY again
        SetErrorLevel 3
        Abort "$(NotEnded)"
      ${EndIf}
      ; Its window is gone: look again from the top.
      Goto again
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R2)'
    Goto next
  done:
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_END_QUELLOX ""
!insertmacro DEFINE_END_QUELLOX "un."

; The date on a rule database's first line (after a UTF-8 mark), or 0 when the file is
; missing or its first line does not start with a number.
Function DatabaseDate
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  ClearErrors
  FileOpen $R1 $R0 r
  StrCpy $R0 0
  ${IfNot} ${Errors}
    StrCpy $R3 0
    ${Do}
      FileReadByte $R1 $R2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      IntOp $R3 $R3 + 1
      ; The mark EF BB BF, only at the start.
      ${If} $R3 <= 3
      ${AndIf} $R0 == 0
      ${AndIf} $R2 >= 0xBB
        ${Continue}
      ${EndIf}
      ${If} $R2 < 48
      ${OrIf} $R2 > 57
      ${OrIf} $R3 > 12
        ${Break}
      ${EndIf}
      IntOp $R0 $R0 * 10
      IntOp $R0 $R0 + $R2
      IntOp $R0 $R0 - 48
    ${Loop}
    FileClose $R1
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

Section "Quellox"
  Call EndQuellox
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ; x64 where the processor is one; a 32-bit Windows, and Windows on ARM (which runs x86
  ; programs on every version), get the 32-bit build.
  ${If} ${RunningX64}
  ${AndIfNot} ${IsNativeARM64}
    File "/oname=Quellox.exe" "${WIN64_EXE}"
  ${Else}
    File "/oname=Quellox.exe" "${WIN32_EXE}"
  ${EndIf}
  ; The user's rules and block log are never shipped; the public database only replaces
  ; an older one (the program may have downloaded a newer one since the last install).
  Push "$INSTDIR\PublicData.txt"
  Call DatabaseDate
  Pop $0
  ${If} $0 < ${PUBLIC_DATE}
    File "/oname=PublicData.txt" "${PUBLIC_DATA}"
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Quellox.lnk" "$INSTDIR\Quellox.exe" "" "$INSTDIR\Quellox.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quellox.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; A silent upgrade puts back what it ended; an interactive one offers it on the last page.
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Exec '"$INSTDIR\Quellox.exe"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  Call un.EndQuellox

  Delete "$INSTDIR\Quellox.exe"
  Delete "$INSTDIR\PublicData.txt"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$SMPROGRAMS\Quellox.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The autostart value names one copy of the program: this one's goes, another's stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == "$INSTDIR\Quellox.exe"
  ${OrIf} $0 == '"$INSTDIR\Quellox.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  MessageBox MB_YESNO|MB_ICONQUESTION "$(KeepData)" /SD IDYES IDYES keep
    Delete "$INSTDIR\PrivateData.txt"
    Delete "$INSTDIR\拦截记录.txt"
    ; What the block log keeps beside it: which rule did each block, and the copies made
    ; before it was rewritten; and the diagnostic log, when it was asked for.
    Delete "$INSTDIR\拦截记录规则.txt"
    Delete "$INSTDIR\拦截记录.txt*.bak"
    Delete "$INSTDIR\Quellox.log*"
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  keep:
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ; The Run value and the uninstall entry are the current user's.
  SetShellVarContext current
FunctionEnd
