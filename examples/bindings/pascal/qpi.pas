{ QPI_GetInfo for Delphi and for Free Pascal in Delphi mode, on Windows
  (R_EDIV32.DLL, 32- and 64-bit) and on Linux (libr_ediv32.so).
  Strings are PAnsiChar in the system's ANSI code page (Windows) or the
  locale's encoding (Linux): pass a string variable S as
  PAnsiChar(AnsiString(S)). }
unit qpi;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  QpiLibrary = 'R_EDIV32.DLL';
{$ELSE}
  QpiLibrary = 'r_ediv32';
{$ENDIF}
  QPI_OK = 1;
  QPI_NO_MATCH = 0;
  QPI_FAILED = -1;

type
  PQPI_INFO_1 = ^QPI_INFO_1;
  QPI_INFO_1 = record
    pFileName, pRunEntry, pEnvEntry, pTmsEntry, pRcvEntry: PAnsiChar;
  end;

{ Cardinal and Integer are 32 bits on every target, as QPI_DWORD and int
  are. The x86 DLL is stdcall; the 64-bit compilers ignore the word. }
function QPI_GetInfo(pPrinterName, pDriverName: PAnsiChar; Level: Cardinal;
  pInfo: Pointer; cbBuf: Cardinal; var pcbNeeded: Cardinal): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  external QpiLibrary name 'QPI_GetInfo';

{ The record of Printer, its five strings copied into Info; Driver nil
  asks the spooler. Returns the result of the call with the buffer. }
function QpiLookup(Printer, Driver: PAnsiChar;
  out Info: array of AnsiString): Integer;

implementation

function QpiLookup(Printer, Driver: PAnsiChar;
  out Info: array of AnsiString): Integer;
var
  Needed: Cardinal;
  Buf: Pointer;
  Rec: PQPI_INFO_1;
begin
  Needed := 0;
  QPI_GetInfo(Printer, Driver, 1, nil, 0, Needed);
  GetMem(Buf, Needed);
  try
    Result := QPI_GetInfo(Printer, Driver, 1, Buf, Needed, Needed);
    if (Result = QPI_OK) and (Length(Info) >= 5) then
    begin
      Rec := PQPI_INFO_1(Buf);
      Info[0] := Rec^.pFileName;
      Info[1] := Rec^.pRunEntry;
      Info[2] := Rec^.pEnvEntry;
      Info[3] := Rec^.pTmsEntry;
      Info[4] := Rec^.pRcvEntry;
    end;
  finally
    FreeMem(Buf);
  end;
end;

end.
