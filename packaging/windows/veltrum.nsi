; The Windows installer: for the current user, no administrator rights.
;
; makensis /DVERSION=x.y.z /DSTAGE=<folder> /DICON=<veltrum.ico> /DOUTFILE=<setup.exe> veltrum.nsi
;   STAGE holds the program folder as installed: veltrum.exe with its DLLs, plugins and img/, and data/ with
;   config.ini, lang/ and img/ as shipped.
;
; The program finds config.ini, lang/, img/ and bd/ in its working folder, %USERPROFILE%\Veltrum. Like the Linux
; launcher, the installer prepares it: the first time config.ini as shipped with this year as the year of the
; records; every time lang/ and img/ as shipped; config.ini and bd/ stay the user's. The Start-menu entry starts
; the program in that folder. The uninstaller removes the program only: the working folder, the database in it
; and the log in %LOCALAPPDATA%\Veltrum stay.

; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define NAME "Veltrum"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrum"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Veltrum"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Work

; Copies the shipped config.ini to $Work, with the line of any_actual (any spacing, "=" or ":") set to this year.
; Written beside the target and moved into place, so an interrupted install leaves no half-written file.
Function WriteFirstSettings
  ${GetTime} "" "L" $R1 $R2 $R3 $R4 $R5 $R6 $R7 ; $R3: this year
  ClearErrors
  FileOpen $R8 "$INSTDIR\data\config.ini" r
  IfErrors settings_failed
  FileOpen $R9 "$Work\.config.ini.new" w
  IfErrors settings_failed
  loop:
    ClearErrors
    FileRead $R8 $0
    IfErrors done
    ; $1: the line without its leading blanks
    StrCpy $1 $0
    trim_key:
      StrCpy $2 $1 1
      ${If} $2 == " "
      ${OrIf} $2 == "$\t"
        StrCpy $1 $1 "" 1
        Goto trim_key
      ${EndIf}
    StrCpy $2 $1 10
    StrCmpS $2 "any_actual" 0 copy_line
    StrCpy $1 $1 "" 10
    trim_sign:
      StrCpy $2 $1 1
      ${If} $2 == " "
      ${OrIf} $2 == "$\t"
        StrCpy $1 $1 "" 1
        Goto trim_sign
      ${EndIf}
    ${If} $2 == "="
    ${OrIf} $2 == ":"
      ; the line's own end stays as it was
      StrCpy $3 "$\n"
      StrCpy $4 $0 2 -2
      StrCmp $4 "$\r$\n" 0 +2
        StrCpy $3 "$\r$\n"
      StrCpy $4 $0 1 -1
      StrCmp $4 "$\n" +2 0
        StrCpy $3 ""
      FileWrite $R9 "any_actual = $R3$3"
      Goto loop
    ${EndIf}
  copy_line:
    FileWrite $R9 $0
    Goto loop
  done:
  FileClose $R8
  FileClose $R9
  Rename "$Work\.config.ini.new" "$Work\config.ini"
  IfErrors settings_failed
  Return
  settings_failed:
    Delete "$Work\.config.ini.new"
    MessageBox MB_ICONSTOP "Cannot write $Work\config.ini" /SD IDOK
    Abort
FunctionEnd

; Replaces $Work\<folder> ($0) by the shipped one, copied beside it first.
Function RefreshFolder
  RMDir /r "$Work\.$0.new"
  CreateDirectory "$Work\.$0.new"
  CopyFiles /SILENT "$INSTDIR\data\$0\*.*" "$Work\.$0.new"
  IfErrors refresh_failed
  RMDir /r "$Work\$0"
  Rename "$Work\.$0.new" "$Work\$0"
  IfErrors refresh_failed
  Return
  refresh_failed:
    MessageBox MB_ICONSTOP "Cannot replace $Work\$0" /SD IDOK
    Abort
FunctionEnd

Section "Veltrum"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  StrCpy $Work "$PROFILE\Veltrum"
  ClearErrors
  CreateDirectory "$Work"
  IfFileExists "$Work\*.*" +3 0
    MessageBox MB_ICONSTOP "Cannot create the working folder $Work" /SD IDOK
    Abort
  ${IfNot} ${FileExists} "$Work\config.ini"
    Call WriteFirstSettings
  ${EndIf}
  StrCpy $0 "lang"
  Call RefreshFolder
  StrCpy $0 "img"
  Call RefreshFolder

  ; The shortcut starts in the output folder at the time it is made: the working folder.
  SetOutPath "$Work"
  CreateShortCut "$SMPROGRAMS\Veltrum.lnk" "$INSTDIR\veltrum.exe" "" "$INSTDIR\img\veltrum.ico" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Veltrum"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\img\veltrum.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Veltrum.lnk"
  ; The program folder only: the working folder and the log are the user's.
  SetOutPath "$TEMP"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
