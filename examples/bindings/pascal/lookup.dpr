{ Looks a printer up: lookup PRINTER [DRIVER]. Prints the record's five
  strings, one a line; exit status 0, 1 when there is no record, 64 for
  bad arguments.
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
  Info: array[0..4] of AnsiString;
  Printer, Driver: AnsiString;
  PDriver: PAnsiChar;
  I, Answer: Integer;
begin
  if (ParamCount < 1) or (ParamCount > 2) then
  begin
    Writeln(ErrOutput, 'usage: lookup PRINTER [DRIVER]');
    Halt(64);
  end;
  Printer := AnsiString(ParamStr(1));
  PDriver := nil;
  if ParamCount = 2 then
  begin
    Driver := AnsiString(ParamStr(2));
    PDriver := PAnsiChar(Driver);
  end;
  Answer := QpiLookup(PAnsiChar(Printer), PDriver, Info);
  if Answer <> QPI_OK then
  begin
    Writeln(ErrOutput, 'no record (result ', Answer, ')');
    Halt(1);
  end;
  for I := 0 to 4 do
    Writeln(Info[I]);
end.
