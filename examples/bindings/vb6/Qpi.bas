Attribute VB_Name = "Qpi"
' QPI_GetInfo for Visual Basic 6 (and VBA in 32-bit Office): 32-bit only,
' the x86 R_EDIV32.DLL. Declare uses __stdcall, as the x86 DLL does.
'
' No VB6 compiler runs where this library is built: this file is checked
' against r_ediv32.h by reading it only (scripts/package/bindings.sh holds
' the declaration's argument names, types and passing, and the record's
' 20 bytes, against the header); it has never been run.
Option Explicit

Public Const QPI_OK As Long = 1
Public Const QPI_NO_MATCH As Long = 0
Public Const QPI_FAILED As Long = -1

' pPrinterName, pDriverName: ANSI strings (vbNullString passes NULL: ask
' the spooler). pInfo: the first byte of the buffer (ByVal 0& passes NULL).
Public Declare Function QPI_GetInfo Lib "R_EDIV32.DLL" ( _
    ByVal pPrinterName As String, ByVal pDriverName As String, _
    ByVal Level As Long, ByRef pInfo As Any, ByVal cbBuf As Long, _
    ByRef pcbNeeded As Long) As Long

Private Declare Sub CopyMemory Lib "kernel32" Alias "RtlMoveMemory" ( _
    ByRef Destination As Any, ByVal Source As Long, ByVal Length As Long)
Private Declare Function lstrlenA Lib "kernel32" (ByVal p As Long) As Long

' The ANSI string at address p, as a VB string.
Private Function AnsiAt(ByVal p As Long) As String
    Dim n As Long, b() As Byte
    n = lstrlenA(p)
    If n = 0 Then Exit Function
    ReDim b(n - 1)
    CopyMemory b(0), p, n
    AnsiAt = StrConv(b, vbUnicode)
End Function

' The record's five strings (file name, Q_PRUN, Q_PENV, Q_PTMS, Q_PRCV) in
' Values(0 To 4); driver vbNullString asks the spooler. Returns the result.
' Err.LastDllError holds the last error of r_ediv32.h's table.
Public Function QpiLookup(ByVal Printer As String, ByVal Driver As String, _
                          ByRef Values() As String) As Long
    Dim needed As Long, buf() As Byte, p(4) As Long, i As Long
    QPI_GetInfo Printer, Driver, 1, ByVal 0&, 0, needed
    If needed = 0 Then ' refused arguments: nothing written
        QpiLookup = QPI_FAILED
        Exit Function
    End If
    ReDim buf(needed - 1)
    QpiLookup = QPI_GetInfo(Printer, Driver, 1, buf(0), needed, needed)
    If QpiLookup <> QPI_OK Then Exit Function
    ' Five 4-byte pointers: the record's header of 20 bytes.
    CopyMemory p(0), VarPtr(buf(0)), 20
    ReDim Values(4)
    For i = 0 To 4
        Values(i) = AnsiAt(p(i))
    Next i
End Function
