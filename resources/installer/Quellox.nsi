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
; /AllowElevated lets a silent run from an elevated (administrator) process go on.
; The uninstaller takes /S too: silent, keeping the user's rules and block log; with
; _?=<folder> it runs in place, so a caller can wait for it and read its exit code.
;
; Exit codes: 0 done; 2 the folder cannot be written or a file could not be put in place
; (nothing registered); 3 Quellox is still running and could not be ended; 4 a silent run
; from an elevated process without /AllowElevated. The uninstaller: 0 done, 2 a file could
; not be removed (the Apps entry stays, so it can be run again), 3 Quellox could not end.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written ends the install instead of being skipped in silence.
AllowSkipFiles off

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
; Where Task Manager and Settings → Startup apps record that an autostart entry is off.
!define STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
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
LangString CannotWrite ${LANG_SIMPCHINESE} "无法写入安装文件夹：$\r$\n$INSTDIR$\r$\n请选择您有写入权限的文件夹(默认的 %LOCALAPPDATA%\Programs\Quellox 即可)。"
LangString CannotWrite ${LANG_ENGLISH} "The folder cannot be written:$\r$\n$INSTDIR$\r$\nChoose a folder you can write to (the default, %LOCALAPPDATA%\Programs\Quellox, will do)."
LangString InstallFailed ${LANG_SIMPCHINESE} "安装失败：无法写入 $0。没有登记任何内容。"
LangString InstallFailed ${LANG_ENGLISH} "Installation failed: $0 could not be written. Nothing was registered."
LangString Elevated ${LANG_SIMPCHINESE} "安装程序正以管理员身份运行。$\r$\nQuellox 只为一个用户安装：这样它会装进管理员的用户文件夹，并以管理员权限启动(以后升级时无法结束它，它打开的网页也带有管理员权限)。$\r$\n$\r$\n建议取消，然后以普通用户身份运行安装程序。仍要继续吗？"
LangString Elevated ${LANG_ENGLISH} "Setup is running as administrator.$\r$\nQuellox installs for one user: it would go into the administrator's profile and start with administrator rights (a later upgrade cannot end it, and the web pages it opens run elevated).$\r$\n$\r$\nWe suggest No, then running Setup as a normal user. Install anyway?"
LangString RemoveFailed ${LANG_SIMPCHINESE} "有文件无法删除：$0$\r$\n卸载未完成，程序仍登记在“应用”中，可以稍后再次卸载。"
LangString RemoveFailed ${LANG_ENGLISH} "A file could not be removed: $0$\r$\nThe uninstall is not finished; Quellox stays in Apps so that it can be run again."
LangString KeepData ${LANG_SIMPCHINESE} "保留您的规则(PrivateData.txt)和拦截记录(拦截记录.txt)吗？$\r$\n选“是”，以后重新安装时它们仍然有效。"
LangString KeepData ${LANG_ENGLISH} "Keep your rules (PrivateData.txt) and the block log (拦截记录.txt)?$\r$\nChoose Yes to have them again after a later install."

Var WasRunning
Var Elevated

!define FILE_SHARE_ALL 7
!define FILE_READ_ATTRIBUTES 0x80
!define OPEN_EXISTING 3
!define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

; Pushes what names a file whatever the path's spelling (an 8.3 name, a junction, a subst
; drive, another case): its volume's serial number and its file index, as
; "serial:high:low"; "" when the file cannot be opened.
!macro DEFINE_FILE_IDENTITY un
Function ${un}FileIdentity
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  System::Call 'kernel32::CreateFileW(w R0, i ${FILE_READ_ATTRIBUTES}, i ${FILE_SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${FILE_FLAG_BACKUP_SEMANTICS}, p 0) p .R1'
  StrCpy $R0 ""
  ${If} $R1 P<> -1
    ; BY_HANDLE_FILE_INFORMATION, 13 DWORDs: the serial is the 8th, the index the 12th
    ; and 13th (the three times before them are two DWORDs each).
    System::Alloc 52
    Pop $R2
    System::Call 'kernel32::GetFileInformationByHandle(p R1, p R2) i .R3'
    ${If} $R3 <> 0
      System::Call '*$R2(i, i, i, i, i, i, i, i .R3, i, i, i, i .R4, i .R5)'
      StrCpy $R0 "$R3:$R4:$R5"
    ${EndIf}
    System::Free $R2
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
!macroend
!insertmacro DEFINE_FILE_IDENTITY ""
!insertmacro DEFINE_FILE_IDENTITY "un."

; Ends every Quellox started from $INSTDIR through the program's own ending: a WM_CLOSE
; from another program is handled like 退出 in the tray menu, so a confirmed rule change
; that is not on disk yet is written first. A copy is found by its main window's class
; and known as ours by the file its process runs, not by how that path is spelled.
; Copies started from another folder are left alone. A copy whose process cannot be
; looked at (one started elevated) might be ours and cannot be ended from here: like a
; copy that does not end in time (a dialog of its own is open) it is named to the user,
; who may retry; a silent run gives up with exit code 3.
!macro DEFINE_END_QUELLOX un
Function ${un}EndQuellox
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $WasRunning 0
  again:
  Push "$INSTDIR\Quellox.exe"
  Call ${un}FileIdentity
  Pop $R5
  ; Nothing installed there: no running copy can be ours.
  StrCmp $R5 "" done
  StrCpy $R0 0
  next:
    FindWindow $R0 "${MAIN_WINDOW_CLASS}" "" 0 $R0
    IntPtrCmp $R0 0 done
    System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1) i'
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i R1) p .R2'
    ${If} $R2 P= 0
      StrCpy $R4 1
      Goto cannot_end
    ${EndIf}
    StrCpy $R3 ""
    System::Call 'kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i ${NSIS_MAX_STRLEN}) i .R4'
    ${If} $R4 <> 0
      Push $R3
      Call ${un}FileIdentity
      Pop $R3
    ${Else}
      StrCpy $R3 ""
    ${EndIf}
    ${If} $R3 == $R5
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
      cannot_end:
      ${If} $R4 <> 0
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY again
        SetErrorLevel 3
        DetailPrint "$(NotEnded)"
        Abort "$(NotEnded)"
      ${EndIf}
      ; Its window is gone: look again from the top.
      Goto again
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R2)'
    Goto next
  done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_END_QUELLOX ""
!insertmacro DEFINE_END_QUELLOX "un."

; Stops the install with exit code 2 when the last step set the error flag; $0 names what
; was being written. Nothing is registered after it, so no Apps entry or shortcut points
; at a half-done folder. A Quellox ended for the upgrade is started again when its program
; is still there.
!macro CHECK_STEP what
  StrCpy $0 "${what}"
  Call FailOnErrors
!macroend
Function FailOnErrors
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  DetailPrint "$(InstallFailed)"
  MessageBox MB_OK|MB_ICONSTOP "$(InstallFailed)" /SD IDOK
  ${If} $WasRunning == 1
  ${AndIf} ${FileExists} "$INSTDIR\Quellox.exe"
    Exec '"$INSTDIR\Quellox.exe"'
  ${EndIf}
  SetErrorLevel 2
  Abort "$(InstallFailed)"
FunctionEnd

; 1 when this process runs with the elevated half of a split token: a user whom UAC
; asked (or who chose 运行为管理员) and who now holds an administrator's full rights. Without
; UAC's split (UAC off, a standard user) the token is the user's own and the per-user
; install goes where it belongs.
!macro DEFINE_IS_ELEVATED un
Function ${un}IsElevated
  Push $R0
  Push $R1
  Push $R2
  StrCpy $Elevated 0
  ; TOKEN_QUERY; TokenElevationType (18): 1 default, 2 full (elevated), 3 limited.
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .R0) i .R1'
  ${If} $R1 <> 0
    System::Call 'advapi32::GetTokenInformation(p R0, i 18, *i .R2, i 4, *i .R1) i .R1'
    ${If} $R1 <> 0
    ${AndIf} $R2 = 2
      StrCpy $Elevated 1
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R0)'
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_IS_ELEVATED ""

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

Function .onInit
  ; A per-user install from an administrator's process lands in that administrator's
  ; profile and starts Quellox elevated.
  Call IsElevated
  ${If} $Elevated == 1
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AllowElevated" $R1
    ${If} ${Errors}
      ${If} ${Silent}
        SetErrorLevel 4
        Quit
      ${EndIf}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(Elevated)" IDYES go_on
        SetErrorLevel 4
        Quit
      go_on:
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Quellox"
  ; Whether the folder takes files is known before anything is ended or copied.
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $1 "$INSTDIR\.quellox-setup-probe" w
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
    DetailPrint "$(CannotWrite)"
    SetErrorLevel 2
    Abort "$(CannotWrite)"
  ${EndIf}
  FileClose $1
  Delete "$INSTDIR\.quellox-setup-probe"

  Call EndQuellox
  ClearErrors
  SetOutPath "$INSTDIR"
  !insertmacro CHECK_STEP "$INSTDIR"
  SetOverwrite on
  ; x64 where the processor is one; a 32-bit Windows, and Windows on ARM (which runs x86
  ; programs on every version), get the 32-bit build.
  ${If} ${RunningX64}
  ${AndIfNot} ${IsNativeARM64}
    File "/oname=Quellox.exe" "${WIN64_EXE}"
  ${Else}
    File "/oname=Quellox.exe" "${WIN32_EXE}"
  ${EndIf}
  !insertmacro CHECK_STEP "$INSTDIR\Quellox.exe"
  ; The user's rules and block log are never shipped; the public database only replaces
  ; an older one (the program may have downloaded a newer one since the last install).
  Push "$INSTDIR\PublicData.txt"
  Call DatabaseDate
  Pop $0
  ${If} $0 < ${PUBLIC_DATE}
    File "/oname=PublicData.txt" "${PUBLIC_DATA}"
    !insertmacro CHECK_STEP "$INSTDIR\PublicData.txt"
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  !insertmacro CHECK_STEP "$INSTDIR\Uninstall.exe"

  ; Registered last, once everything it points at is in place.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quellox.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  ; In place (_?=), so whoever runs it waits for the real end and its exit code.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  !insertmacro CHECK_STEP "HKCU\${UNINSTALL_KEY}"
  CreateShortCut "$SMPROGRAMS\Quellox.lnk" "$INSTDIR\Quellox.exe" "" "$INSTDIR\Quellox.exe" 0
  !insertmacro CHECK_STEP "$SMPROGRAMS\Quellox.lnk"

; A silent upgrade puts back what it ended; an interactive one offers it on the last page.
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Exec '"$INSTDIR\Quellox.exe"'
  ${EndIf}
SectionEnd

!macro UN_DELETE path
  ClearErrors
  Delete "${path}"
  ${If} ${Errors}
    StrCpy $0 "${path}"
    Goto failed
  ${EndIf}
!macroend

Section "Uninstall"
  Call un.EndQuellox

  !insertmacro UN_DELETE "$INSTDIR\Quellox.exe"
  !insertmacro UN_DELETE "$INSTDIR\PublicData.txt"
  !insertmacro UN_DELETE "$SMPROGRAMS\Quellox.lnk"
  ; Run in place (_?=), this program cannot remove itself while it runs: a copy in the
  ; temporary folder does it once this one has ended.
  ${If} $EXEDIR != $INSTDIR
    !insertmacro UN_DELETE "$INSTDIR\Uninstall.exe"
  ${EndIf}
  ; The autostart value names one copy of the program: this one's goes, another's stays,
  ; and with it the record of Task Manager's switch for it.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == "$INSTDIR\Quellox.exe"
  ${OrIf} $0 == '"$INSTDIR\Quellox.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegValue HKCU "${STARTUP_APPROVED_KEY}" "${RUN_VALUE}"
  ${EndIf}

  MessageBox MB_YESNO|MB_ICONQUESTION "$(KeepData)" /SD IDYES IDYES keep
    !insertmacro UN_DELETE "$INSTDIR\PrivateData.txt"
    !insertmacro UN_DELETE "$INSTDIR\拦截记录.txt"
    ; What the block log keeps beside it: which rule did each block, and the copies made
    ; before it was rewritten; and the diagnostic log, when it was asked for.
    !insertmacro UN_DELETE "$INSTDIR\拦截记录规则.txt"
    !insertmacro UN_DELETE "$INSTDIR\拦截记录.txt*.bak"
    !insertmacro UN_DELETE "$INSTDIR\Quellox.log*"
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  keep:
  ; Removed only once every file of the program is gone, so a failed uninstall can be
  ; run again from Apps.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $EXEDIR == $INSTDIR
    InitPluginsDir
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    GetTempFileName $2
    Delete $2
    StrCpy $2 "$2.exe"
    ClearErrors
    CopyFiles /SILENT "$EXEPATH" "$2"
    ${IfNot} ${Errors}
      Exec '"$2" /S /CLEANUP=$1 _?=$INSTDIR'
    ${EndIf}
  ${Else}
    ; Only when nothing of the user's is left in it.
    RMDir "$INSTDIR"
  ${EndIf}
  Return

  failed:
  DetailPrint "$(RemoveFailed)"
  MessageBox MB_OK|MB_ICONSTOP "$(RemoveFailed)" /SD IDOK
  SetErrorLevel 2
  Abort "$(RemoveFailed)"
SectionEnd

Function un.onInit
  ; The Run value and the uninstall entry are the current user's.
  SetShellVarContext current
  ; The clean-up copy: once the uninstaller that ran in place has ended, its file and the
  ; folder go (the folder only when nothing of the user's is left in it).
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CLEANUP=" $R1
  ${IfNot} ${Errors}
    ; SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p .R2'
    ${If} $R2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i 30000) i'
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ; The copy itself goes with the next clean-up of the temporary folder.
    Quit
  ${EndIf}
FunctionEnd
