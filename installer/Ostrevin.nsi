; The per-user installer of Ostrevin, built by scripts/make-installer.sh:
;   makensis -DVERSION_NSH=build/generated/OstrevinVersion.nsh
;            -DARCH=x86-unicode|amd64-unicode
;            -DPROGRAM=Ostrevin.exe -DCONSOLE=ostrevin-survey.exe
;            -DREADME=README.md -DLICENSE=LICENSE
;            -DOUTFILE=Ostrevin-1.2.3-setup.exe [-DVERSION=1.2.4] Ostrevin.nsi
; It needs no administrator rights: everything goes into the user's own
; programs folder, Start menu and registry hive (HKCU). Silent install and
; uninstall with /S; /D=FOLDER (last, unquoted) picks another folder.
; An installer run over an earlier install (of this version or another)
; installs into that install's folder, or moves it to the folder chosen.

!macro Required NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined"
  !endif
!macroend
!insertmacro Required VERSION_NSH
!insertmacro Required ARCH
!insertmacro Required PROGRAM
!insertmacro Required CONSOLE
!insertmacro Required README
!insertmacro Required LICENSE
!insertmacro Required OUTFILE
!include "${VERSION_NSH}"

Unicode true
Target ${ARCH}
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Ostrevin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrevin"
!define SETTINGS_KEY "Software\Ostrevin"
; "Survey with Ostrevin" in the file manager's menu of these classes; the
; background of a folder passes the folder as %V, the others as %1.
!define MENU_KEY "shell\Ostrevin"
!define MENU_TEXT "Survey with Ostrevin"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Ostrevin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Ostrevin developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${__FILEDIR__}\..\app\Ostrevin.ico"
!define MUI_UNICON "${__FILEDIR__}\..\app\Ostrevin.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Ostrevin.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Ostrevin"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro MenuEntry CLASS ARGUMENT
  WriteRegStr HKCU "Software\Classes\${CLASS}\${MENU_KEY}" "" "${MENU_TEXT}"
  WriteRegStr HKCU "Software\Classes\${CLASS}\${MENU_KEY}" "Icon" '"$INSTDIR\Ostrevin.exe",0'
  WriteRegStr HKCU "Software\Classes\${CLASS}\${MENU_KEY}\command" "" '"$INSTDIR\Ostrevin.exe" "${ARGUMENT}"'
!macroend

; Tells the file manager that menu entries changed.
!macro NotifyShell
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; An earlier install in another folder than the one chosen now is removed
; by its own uninstaller (silently, so its settings stay), so that one copy
; is left.
Function RemoveEarlierCopy
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
FunctionEnd

Section "Ostrevin"
  SetShellVarContext current
  Call RemoveEarlierCopy

  SetOutPath "$INSTDIR"
  File "/oname=Ostrevin.exe" "${PROGRAM}"
  File "/oname=ostrevin-survey.exe" "${CONSOLE}"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Ostrevin.lnk" "$INSTDIR\Ostrevin.exe" "" "$INSTDIR\Ostrevin.exe" 0 \
    SW_SHOWNORMAL "" "Survey a directory tree"

  !insertmacro MenuEntry "Directory" "%1"
  !insertmacro MenuEntry "Drive" "%1"
  !insertmacro MenuEntry "Directory\Background" "%V"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Ostrevin.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Ostrevin developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the installed-programs list shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  !insertmacro NotifyShell
SectionEnd

; Removes what the installer made, file by file (the folder goes only when
; nothing else is left in it). The program's settings go only when the user
; agrees; a silent uninstall keeps them.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\Ostrevin.exe"
  Delete "$INSTDIR\ostrevin-survey.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Ostrevin.lnk"
  DeleteRegKey HKCU "Software\Classes\Directory\${MENU_KEY}"
  DeleteRegKey HKCU "Software\Classes\Drive\${MENU_KEY}"
  DeleteRegKey HKCU "Software\Classes\Directory\Background\${MENU_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remove Ostrevin's settings as well?" /SD IDNO IDNO keep
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  keep:
  !insertmacro NotifyShell
SectionEnd
