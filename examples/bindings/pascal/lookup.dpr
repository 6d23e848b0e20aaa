{ Looks a printer up: lookup PRINTER [DRIVER]. Prints the record's five
  strings, one a line, and exits 0; exits 1 when no description file
  names the driver, 2 when the lookup fails (with the last error and the
  size the library reported on standard error), 64 for bad arguments.
    fpc -Mdelphi lookup.dpr        (Free Pascal)
    dcc32 lookup.dpr               (Delphi; dcc64 for the x64 DLL) }
program lookup;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}
{$IFDEF MSWINDOWS}
  {$APPTYPE CONSOLE}
{$ENDIF}

uses
  qpi;

var
  R: TQpiResult;
  Driver: AnsiString;
  I: Integer;
begin
  if (ParamCount < 1) or (ParamCount > 2) then
  begin
    Writeln(ErrOutput, 'usage: lookup PRINTER [DRIVER]');
    Halt(64);
  end;
  Driver := '';
  if ParamCount = 2 then
    Driver := AnsiString(ParamStr(2));
  R := QpiLookup(AnsiString(ParamStr(1)), Driver);
  case R.Outcome of
    qpiRecord:
      for I := 0 to 4 do
        Writeln(R.Values[I]);
    qpiNoMatch:
      begin
        Writeln(ErrOutput, 'no description file names the driver');
        Halt(1);
      end;
  else
    Writeln(ErrOutput, 'failed: last error ', R.LastError, ', size ',
      R.Needed);
    Halt(2);
  end;
end.
