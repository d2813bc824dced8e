; The Windows installer of the player plug-in.
;
; It finds the player's folder (the folder Winamp's own installer wrote to
; the registry, then the usual folders, then it asks), puts dsp_aurelune.dll
; into the Plugins folder there and the README, the licence and the presets
; into Plugins\Aurelune, and registers an uninstaller that removes exactly
; those files. C:\tonalith.ini, the user's settings, is never touched.
;
;   setup.exe                 asks, starting from the folder it found
;   setup.exe /S              silent, into the folder it found
;   setup.exe /S /D=FOLDER    silent, into FOLDER (the player's folder, or
;                             its Plugins folder; /D= comes last, unquoted)
;
; Exit status 0 when installed, 2 when refused: no player folder found in a
; silent run, or a dsp_aurelune.dll there that a running player has loaded.
; A silent run prints the reason on the standard error of whoever started
; it; an interactive one shows it.
;
; Built by the aurelune_installer target of the Windows cross build
; (cmake/windows_installer.cmake):
;   makensis -DSTAGE=<install tree> -DGENERATED=<folder> -DOUTFILE=<setup.exe> installer.nsi
; GENERATED holds aurelune_version.nsh (the version of CMakeLists.txt) and
; installer_files.nsh (the install tree's files, cmake/installer_files.cmake).

!ifndef STAGE | GENERATED | OUTFILE
  !error "give -DSTAGE=, -DGENERATED= and -DOUTFILE="
!endif

Unicode true
ManifestDPIAware true
; The player usually lives under Program Files.
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "${GENERATED}/aurelune_version.nsh"
!include "${GENERATED}/installer_files.nsh"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define UNINSTALLER_NAME "Uninstall Aurelune.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Aurelune"
; What Winamp's installer leaves: the install folder as the default value of
; HKCU\Software\Winamp, and its uninstaller (in that folder) under the
; uninstall key. A 32-bit installer reads the 32-bit view of HKLM, where a
; 32-bit player's installer wrote it.
!define PLAYER_KEY "Software\Winamp"
!define PLAYER_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp"
!define ERROR_SHARING_VIOLATION 32

Name "Aurelune ${AURELUNE_VERSION}"
OutFile "${OUTFILE}"
BrandingText "Aurelune ${AURELUNE_VERSION}"
; No InstallDir: $INSTDIR is empty at .onInit unless /D= gave a folder.

Var PluginsFolder

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
; (Each page's own texts go right before it.)
!define MUI_PAGE_HEADER_TEXT "Choose the player"
!define MUI_PAGE_HEADER_SUBTEXT "The player whose Plugins folder gets Aurelune ${AURELUNE_VERSION}."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Aurelune's DSP plug-in goes into the Plugins folder of your player. Choose the player's folder (the one that holds winamp.exe) or its Plugins folder.$\r$\n$\r$\nClose the player first, or choose another DSP plug-in in it and restart it: a DLL the player has loaded cannot be replaced."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Player folder"
!define MUI_FINISHPAGE_TITLE "Aurelune is installed"
!define MUI_FINISHPAGE_TEXT "Start the player, open Preferences (Ctrl+P), go to Plug-ins > DSP/Effect and choose $\"Aurelune by Orvandel$\". $\"DISPLAY ON$\" processes and opens the configuration window, $\"DISPLAY OFF$\" processes without it.$\r$\n$\r$\nThe README and the presets are in the player's Plugins\Aurelune folder; the presets in its delivery folder hold the output under a true-peak ceiling, for streaming."

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${AURELUNE_VERSION_WORDS}"
VIFileVersion "${AURELUNE_VERSION_WORDS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${AURELUNE_PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${AURELUNE_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${AURELUNE_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Aurelune sound processor, DSP plug-in installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${AURELUNE_MAKER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${AURELUNE_COPYRIGHT}"

; --- helpers of the installer and the uninstaller ---------------------------

; Ends a run that cannot go on, with the reason $R9: shown in a message box,
; or, in a silent run, written to the standard error of the process that
; started the installer (a console's, when it has no handle of its own).
; Exit status 2.
!macro DEFINE_REFUSE prefix
Function ${prefix}Refuse
  SetErrorLevel 2
  ${If} ${Silent}
    System::Call 'kernel32::GetStdHandle(i -12) p .r0'
    ${If} $0 P= 0
    ${OrIf} $0 P= -1
      System::Call 'kernel32::AttachConsole(i -1) i .r1'
      System::Call 'kernel32::CreateFileW(w "CONOUT$$", i 0x40000000, i 3, p 0, i 3, i 0, p 0) p .r0'
    ${EndIf}
    ${If} $0 P<> 0
    ${AndIf} $0 P<> -1
      FileWrite $0 "$R9$\r$\n"
    ${EndIf}
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "$R9"
  ${EndIf}
  Quit
FunctionEnd
!macroend
!insertmacro DEFINE_REFUSE ""
!insertmacro DEFINE_REFUSE "un."

; A loaded DLL is mapped by the process that loaded it, and Windows refuses
; to open such a file for writing (a sharing violation): so the installer
; tries exactly that before it writes anything, and refuses while a player
; holds $PluginsFolder\dsp_aurelune.dll. Interactive runs may retry.
!macro DEFINE_REFUSE_LOADED_PLUGIN prefix
Function ${prefix}RefuseLoadedPlugin
  retry:
  IfFileExists "$PluginsFolder\dsp_aurelune.dll" 0 free
  ; GENERIC_WRITE, every share mode, OPEN_EXISTING.
  System::Call 'kernel32::CreateFileW(w "$PluginsFolder\dsp_aurelune.dll", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r0 ?e'
  Pop $1
  ${If} $0 P<> -1
    System::Call 'kernel32::CloseHandle(p r0)'
    Goto free
  ${EndIf}
  ${If} $1 = ${ERROR_SHARING_VIOLATION}
    StrCpy $R9 "$PluginsFolder\dsp_aurelune.dll is in use: a running player has it loaded, so it cannot be replaced or removed. Close the player (or choose another DSP plug-in in it and restart it), then try again."
  ${Else}
    StrCpy $R9 "$PluginsFolder\dsp_aurelune.dll cannot be written (Windows error $1). Nothing was changed."
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R9" IDRETRY retry
  ${EndIf}
  Call ${prefix}Refuse
  free:
FunctionEnd
!macroend
!insertmacro DEFINE_REFUSE_LOADED_PLUGIN ""
!insertmacro DEFINE_REFUSE_LOADED_PLUGIN "un."

; --- finding the player ------------------------------------------------------

; Sets $INSTDIR to the player's folder found, or leaves it empty.
Function FindPlayerFolder
  ReadRegStr $0 HKCU "${PLAYER_KEY}" ""
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\*.*"
    StrCpy $INSTDIR $0
    Return
  ${EndIf}
  ; The uninstaller's command line, its path perhaps in quotes, perhaps
  ; with options after it: the folder is the path's parent.
  ReadRegStr $0 HKLM "${PLAYER_UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $0 $0 "" 1
      ${WordFind} "$0" '"' "+1{" $0
    ${EndIf}
    ${GetParent} "$0" $0
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\*.*"
      StrCpy $INSTDIR $0
      Return
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$PROGRAMFILES32\Winamp\winamp.exe"
    StrCpy $INSTDIR "$PROGRAMFILES32\Winamp"
  ${ElseIf} ${FileExists} "$PROGRAMFILES64\Winamp\winamp.exe"
    StrCpy $INSTDIR "$PROGRAMFILES64\Winamp"
  ${EndIf}
FunctionEnd

Function .onInit
  ${If} $INSTDIR == ""
    Call FindPlayerFolder
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} ${Silent}
      StrCpy $R9 "No player folder found (no Winamp in the registry or in $PROGRAMFILES32\Winamp). Give it with /D=FOLDER, the last option, unquoted."
      Call Refuse
    ${EndIf}
    StrCpy $INSTDIR "$PROGRAMFILES32\Winamp"
  ${EndIf}
FunctionEnd

; The Plugins folder of the folder chosen; the chosen folder itself when it
; is a Plugins folder (and has none of its own).
Function SetPluginsFolder
  ${GetFileName} "$INSTDIR" $0
  ${If} $0 == "Plugins"
  ${AndIfNot} ${FileExists} "$INSTDIR\Plugins\*.*"
    StrCpy $PluginsFolder $INSTDIR
  ${Else}
    StrCpy $PluginsFolder "$INSTDIR\Plugins"
  ${EndIf}
FunctionEnd

; --- install and uninstall ---------------------------------------------------

Section "Aurelune DSP plug-in"
  Call SetPluginsFolder
  Call RefuseLoadedPlugin
  !insertmacro AURELUNE_INSTALL_FILES
  WriteUninstaller "$PluginsFolder\Aurelune\${UNINSTALLER_NAME}"
  ; One entry in Apps & Features, for the installation made last.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Aurelune ${AURELUNE_VERSION} (DSP plug-in)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${AURELUNE_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${AURELUNE_MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$PluginsFolder\Aurelune"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$PluginsFolder\Aurelune\${UNINSTALLER_NAME}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$PluginsFolder\Aurelune\${UNINSTALLER_NAME}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller lives in Plugins\Aurelune: $INSTDIR is that folder.
Section "Uninstall"
  ${GetParent} "$INSTDIR" $PluginsFolder
  Call un.RefuseLoadedPlugin
  !insertmacro AURELUNE_REMOVE_FILES
  Delete "$INSTDIR\${UNINSTALLER_NAME}"
  SetOutPath $TEMP
  RMDir "$INSTDIR"
  ; The entry goes only with the installation it names.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
