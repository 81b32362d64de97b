; The setup package of the Varnel RK50 software: places the programs and the
; driver package, writes the application folder value, runs the installer
; assistant and registers the entry in "Programs and Features"; its
; uninstaller runs the assistant's uninstall and removes what was placed.
;
; scripts/package builds it; it defines:
;   VERSION   the product's version (the file VERSION)
;   STAGE     the folder holding the files to place (laid out and signed there)
;   ICON      the panel's icon, also the setup's
;   OUTFILE   the setup program to write
;   INF_NAME  the driver package's INF
;   DRIVER_FILES  a script with the macro DriverFiles, listing the driver
;             package's files as "Driver\name"
;   SIMULATOR (optional) the simulator flavours: the simulators go in too
;   SIGN      (optional) a command that signs the file named after it
;
; Silent: VarnelRK50Setup.exe /S [/RESTART] [/D=folder]; the uninstaller the
; same with /S. Exit codes: 0 done, 2 refused folder, 740 no administrator rights.

Unicode true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include MUI2.nsh

!define PRODUCT "Varnel RK50 Software Package"
!define PUBLISHER "Brevant"
!define PACKAGE_KEY "Software\Brevant\Varnel RK50 Software Package"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel RK50 Software Package"
!define PANEL_TITLE "Varnel RK50 Audio Control Panel"
!define CPLCMD_EXIT 32771
; What the assistant is told: the converter's hardware-id prefix and the
; install section of the driver package, which also marks its INF.
!define HARDWARE_ID "USB\VID_3A5C&PID_0050"
!define INF_SECTION "RK50_Install"

!define EXIT_REFUSED_FOLDER 2
!define EXIT_NOT_ADMIN 740

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Varnel RK50"
; An upgrade goes where the installed copy is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER} ${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "VarnelRK50Setup.exe"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!ifdef SIGN
    !finalize '${SIGN} "%1"' = 0
    !uninstfinalize '${SIGN} "%1"' = 0
!endif

; ---------------------------------------------------------------------------
; The files the package places, in one place: the programs in the application
; folder, and the driver package's files in its Driver\ sub-folder (listed by
; scripts/package). The uninstaller removes exactly these.

!macro ProgramFiles action
    !insertmacro ${action} "VarnelRK50ACPL.exe"
    !insertmacro ${action} "VarnelRK50ASIO.dll"
    !insertmacro ${action} "VarnelRK50InstAsst.exe"
    !ifdef SIMULATOR
        !insertmacro ${action} "rk50sim.dll"
        !insertmacro ${action} "rk50simctl.exe"
    !endif
!macroend

; On 64-bit Windows only.
!macro ProgramFiles64 action
    !insertmacro ${action} "VarnelRK50ASIO64.dll"
    !ifdef SIMULATOR
        !insertmacro ${action} "rk50sim64.dll"
    !endif
!macroend

!include "${DRIVER_FILES}"

!macro Place name
    File "/oname=$INSTDIR\${name}" "${STAGE}\${name}"
!macroend

!macro Remove name
    Delete "$INSTDIR\${name}"
!macroend

; ---------------------------------------------------------------------------

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\VarnelRK50ACPL.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the control panel"

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Checks before anything is changed.

; Ends the run when the user is no administrator: the assistant's steps
; write the machine's registry.
!macro RequireAdministrator un
Function ${un}RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_ICONSTOP "${PRODUCT} can only be set up or removed by an administrator." /SD IDOK
        SetErrorLevel ${EXIT_NOT_ADMIN}
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro RequireAdministrator ""
!insertmacro RequireAdministrator "un."

; $R9 = why the assistant could not use the folder $R8, or "" when it can. The
; folder goes into the assistant's command line (its values end at a comma,
; its switches begin with "/"), into the command interpreter's lines (quoted,
; where "%" still expands) and into the assistant's ANSI file names; the INF
; path must fit 259 characters.
Function CheckApplicationFolder
    StrCpy $R9 ""
    StrLen $R0 $R8
    StrCpy $R1 $R8 3
    StrCpy $R2 $R8 2
    ${If} $R0 > 240
        StrCpy $R9 "The folder name is too long (at most 240 characters)."
        Return
    ${EndIf}
    ${IfNot} $R2 == "\\"
        ; A drive letter (== ignores case), a colon and a backslash.
        StrCpy $R2 $R1 1
        StrCpy $R3 $R1 2 1
        StrCpy $R4 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        ${Do}
            StrCpy $R5 $R4 1
            StrCpy $R4 $R4 "" 1
            ${IfThen} $R5 == "" ${|} ${Break} ${|}
        ${LoopUntil} $R5 == $R2
        ${If} $R3 != ":\"
        ${OrIf} $R5 == ""
            StrCpy $R9 "The folder must be a full path, such as C:\Program Files\Varnel RK50."
            Return
        ${EndIf}
    ${EndIf}
    StrCpy $R1 0
    ${Do}
        StrCpy $R2 $R8 1 $R1
        ${IfThen} $R2 == "" ${|} ${Break} ${|}
        ${If} $R2 == '"'
        ${OrIf} $R2 == "%"
        ${OrIf} $R2 == ","
        ${OrIf} $R2 == "/"
            StrCpy $R9 `The folder name must not contain the character $R2.`
            Return
        ${EndIf}
        IntOp $R1 $R1 + 1
    ${Loop}
    ; The assistant names its files in the ANSI code page: every character
    ; must have its own there (no best fit, no default character).
    System::Alloc 1024
    Pop $3
    System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$R8", i -1, p r3, i 1024, p 0, *i 0 r2) i .r1'
    System::Free $3
    ${If} $1 = 0
    ${OrIf} $2 <> 0
        StrCpy $R9 "The folder name has characters this system's code page cannot hold."
    ${EndIf}
FunctionEnd

; $R8 = the folder given with /D= as it was typed: the setup itself puts its
; default folder in place of one it cannot take (a relative one).
Function FolderGivenOnCommandLine
    System::Call 'kernel32::GetCommandLineW() w .r0'
    StrCpy $R8 $INSTDIR
    StrCpy $1 0
    ${Do}
        StrCpy $2 $0 4 $1
        ${IfThen} $2 == "" ${|} ${Break} ${|}
        ${If} $2 S== " /D="
            IntOp $1 $1 + 4
            StrCpy $R8 $0 "" $1
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
FunctionEnd

Function .onInit
    Call RequireAdministrator
    ${If} ${Silent}
        Call FolderGivenOnCommandLine
        Call CheckApplicationFolder
        ${If} $R9 != ""
            SetErrorLevel ${EXIT_REFUSED_FOLDER}
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function FolderPageLeave
    StrCpy $R8 $INSTDIR
    Call CheckApplicationFolder
    ${If} $R9 != ""
        MessageBox MB_ICONEXCLAMATION "$R9"
        Abort
    ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------

; Ends a running control panel the way the assistant does, and waits until
; its process is gone, so that its file can be replaced or removed.
!macro CloseRunningPanel un
Function ${un}CloseRunningPanel
    FindWindow $0 "" "${PANEL_TITLE}"
    ${If} $0 = 0
        Return
    ${EndIf}
    DetailPrint "Closing the running control panel"
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1) i'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
    SendMessage $0 ${WM_COMMAND} ${CPLCMD_EXIT} 0 /TIMEOUT=10000
    ${If} $2 <> 0
        System::Call 'kernel32::WaitForSingleObject(p r2, i 10000) i'
        System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CloseRunningPanel ""
!insertmacro CloseRunningPanel "un."

; An installed copy in another folder is removed first, by its own
; uninstaller run in place: otherwise its files, and its driver folder in the
; driver search path, would stay behind with no entry to remove them.
Function RemoveCopyElsewhere
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIf} $0 == $INSTDIR
    ${OrIfNot} ${FileExists} "$0\Uninstall.exe"
        Return
    ${EndIf}
    DetailPrint "Removing the copy installed in $0"
    ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
    Delete "$0\Uninstall.exe"
    RMDir "$0"
FunctionEnd

Section "Install"
    SetRegView 32
    Call RemoveCopyElsewhere
    Call CloseRunningPanel

    SetOutPath "$INSTDIR"
    CreateDirectory "$INSTDIR\Driver"
    SetOverwrite on
    !insertmacro ProgramFiles Place
    ${If} ${RunningX64}
        !insertmacro ProgramFiles64 Place
    ${EndIf}
    !insertmacro DriverFiles Place
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; Where the 32-bit assistant reads it, with its trailing backslash.
    WriteRegStr HKLM "${PACKAGE_KEY}" "VarnelRK50ACPLAppPath" "$INSTDIR\"

    ; A restart only when asked for (/RESTART).
    StrCpy $1 ""
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/RESTART" $2
    ${IfNot} ${Errors}
        StrCpy $1 " /R"
    ${EndIf}
    DetailPrint "Running the installer assistant"
    ExecWait '"$INSTDIR\VarnelRK50InstAsst.exe" ${HARDWARE_ID}, /S${INF_SECTION}, /D"$INSTDIR\Driver\${INF_NAME}", /A /O /C$1' $0
    DetailPrint "The installer assistant ended with $0"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VarnelRK50ACPL.exe,0"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    ; Out of the folder, which a working folder would hold while the finish
    ; page stays open.
    SetOutPath "$TEMP"
SectionEnd

; ---------------------------------------------------------------------------

Function un.onInit
    Call un.RequireAdministrator
FunctionEnd

Section "Uninstall"
    SetRegView 32
    DetailPrint "Running the installer assistant's uninstall"
    ExecWait '"$INSTDIR\VarnelRK50InstAsst.exe" ${HARDWARE_ID}, /S${INF_SECTION}, /U /A /O' $0
    DetailPrint "The installer assistant ended with $0"
    ; It has sent the panel its exit command; the file goes once the process has.
    Call un.CloseRunningPanel

    !insertmacro ProgramFiles Remove
    !insertmacro ProgramFiles64 Remove
    !insertmacro DriverFiles Remove
    ; What Windows and the assistant leave in the folders: precompiled INF
    ; files, and the certificate files should their deletion have failed.
    Delete "$INSTDIR\Driver\*.pnf"
    Delete "$INSTDIR\CertMgr.exe"
    Delete "$INSTDIR\Brevant.cer"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR\Driver"
    RMDir "$INSTDIR"
    ${If} ${FileExists} "$INSTDIR\*.*"
        DetailPrint "Kept $INSTDIR: it holds files the package did not place"
    ${EndIf}

    DeleteRegValue HKLM "${PACKAGE_KEY}" "VarnelRK50ACPLAppPath"
    DeleteRegKey /ifempty HKLM "${PACKAGE_KEY}"
    DeleteRegKey /ifempty HKLM "Software\Brevant"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    DetailPrint "Left in place, as the driver's removal leaves them: the publisher certificate in the Root and TrustedPublisher stores, the driver signing policy AllSigningEqual at 0, and the kernel driver's files in the system folders."
SectionEnd
