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

uses
  SysUtils{$IFDEF MSWINDOWS}, Windows{$ELSE}{$IFDEF FPC}, initc{$ELSE},
  Posix.Errno{$ENDIF}{$ENDIF};

const
{$IFDEF MSWINDOWS}
  QpiLibrary = 'R_EDIV32.DLL';
{$ELSE}
  QpiLibrary = 'r_ediv32';
{$ENDIF}
  QPI_OK = 1;
  QPI_NO_MATCH = 0;
  QPI_FAILED = -1;
  { What a call reports through pcbNeeded when it fails before it knows
    the record's size. }
  QPI_SIZE_UNKNOWN = 100;

type
  PQPI_INFO_1 = ^QPI_INFO_1;
  QPI_INFO_1 = record
    pFileName, pRunEntry, pEnvEntry, pTmsEntry, pRcvEntry: PAnsiChar;
  end;

  TQpiOutcome = (qpiRecord, qpiNoMatch, qpiFailed);
  TQpiResult = record
    Outcome: TQpiOutcome;
    { qpiRecord: file name, Q_PRUN, Q_PENV, Q_PTMS, Q_PRCV. }
    Values: array[0..4] of AnsiString;
    { qpiFailed: the last error just after the call (GetLastError, errno
      on Linux; see r_ediv32.h), and what the call reported through
      pcbNeeded: 100 before the record's size was known, 0 when it
      refused its arguments and wrote none. }
    LastError: Integer;
    Needed: Cardinal;
  end;

{ Cardinal and Integer are 32 bits on every target, as QPI_DWORD and int
  are. The x86 DLL is stdcall; the 64-bit compilers ignore the word. }
function QPI_GetInfo(pPrinterName, pDriverName: PAnsiChar; Level: Cardinal;
  pInfo: Pointer; cbBuf: Cardinal; var pcbNeeded: Cardinal): Integer;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  external QpiLibrary name 'QPI_GetInfo';

{ The record of Printer; Driver '' asks the print spooler. A name with a
  NUL inside raises EArgumentException: the library would read it only up
  to the NUL. }
function QpiLookup(const Printer, Driver: AnsiString): TQpiResult;

implementation

function LastError: Integer;
begin
{$IFDEF MSWINDOWS}
  Result := Integer(GetLastError);
{$ELSE}{$IFDEF FPC}
  Result := fpgetCerrno;
{$ELSE}
  Result := errno;
{$ENDIF}{$ENDIF}
end;

{ One call with a buffer of Size bytes. }
function Call(const Printer, Driver: AnsiString; Buf: Pointer;
  Size: Cardinal; var R: TQpiResult): Integer;
var
  PDriver: PAnsiChar;
begin
  PDriver := nil;
  if Driver <> '' then
    PDriver := PAnsiChar(Driver);
  Result := QPI_GetInfo(PAnsiChar(Printer), PDriver, 1, Buf, Size, R.Needed);
  R.LastError := LastError;
end;

function QpiLookup(const Printer, Driver: AnsiString): TQpiResult;
var
  Size: Cardinal;
  Buf: Pointer;
  Rec: PQPI_INFO_1;
  Answer: Integer;
begin
  if (Pos(#0, Printer) > 0) or (Pos(#0, Driver) > 0) then
    raise EArgumentException.Create('a name holds a NUL character');
  Result.Outcome := qpiFailed;
  Result.Needed := 0;
  { The first call's buffer has the 100 bytes a failure before the size
    reports, so -1 with 100 is that failure and never a record that did
    not fit; only a larger size is worth a second call. }
  Size := QPI_SIZE_UNKNOWN;
  GetMem(Buf, Size);
  try
    Answer := Call(Printer, Driver, Buf, Size, Result);
    if (Answer = QPI_FAILED) and (Result.Needed > Size) and
      (Result.Needed <= $10000) then
    begin
      Size := Result.Needed;
      ReallocMem(Buf, Size);
      Answer := Call(Printer, Driver, Buf, Size, Result);
    end;
    if Answer = QPI_NO_MATCH then
      Result.Outcome := qpiNoMatch
    else if Answer = QPI_OK then
    begin
      Result.Outcome := qpiRecord;
      Rec := PQPI_INFO_1(Buf);
      Result.Values[0] := Rec^.pFileName;
      Result.Values[1] := Rec^.pRunEntry;
      Result.Values[2] := Rec^.pEnvEntry;
      Result.Values[3] := Rec^.pTmsEntry;
      Result.Values[4] := Rec^.pRcvEntry;
    end;
  finally
    FreeMem(Buf);
  end;
end;

end.
