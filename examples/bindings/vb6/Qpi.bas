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
' What a call reports through pcbNeeded when it fails before it knows the
' record's size.
Public Const QPI_SIZE_UNKNOWN As Long = 100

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
' Values(0 To 4); driver vbNullString or "" asks the spooler. Returns the
' result: QPI_OK with the record; QPI_NO_MATCH when no description file
' names the driver; QPI_FAILED with LastError, Err.LastDllError just after
' the call (r_ediv32.h's table), and Needed, what the call reported (100
' before the record's size was known, 0 when it refused its arguments). A
' name with a NUL inside raises error 5: the DLL would read only up to it.
Public Function QpiLookup(ByVal Printer As String, ByVal Driver As String, _
                          ByRef Values() As String, ByRef LastError As Long, _
                          ByRef Needed As Long) As Long
    Dim buf() As Byte, p(4) As Long, i As Long, size As Long
    If InStr(Printer, vbNullChar) > 0 Or InStr(Driver, vbNullChar) > 0 Then
        Err.Raise 5, "QpiLookup", "a name holds a NUL character"
    End If
    If Len(Driver) = 0 Then Driver = vbNullString
    ' The first buffer has the 100 bytes a failure before the size
    ' reports, so -1 with 100 is that failure and never a record that did
    ' not fit; only a larger size is worth a second call.
    size = QPI_SIZE_UNKNOWN
    ReDim buf(size - 1)
    Needed = 0
    QpiLookup = QPI_GetInfo(Printer, Driver, 1, buf(0), size, Needed)
    LastError = Err.LastDllError
    If QpiLookup = QPI_FAILED And Needed > size And Needed <= &H10000 Then
        size = Needed
        ReDim buf(size - 1)
        QpiLookup = QPI_GetInfo(Printer, Driver, 1, buf(0), size, Needed)
        LastError = Err.LastDllError
    End If
    If QpiLookup <> QPI_OK Then Exit Function
    ' Five 4-byte pointers: the record's header of 20 bytes.
    CopyMemory p(0), VarPtr(buf(0)), 20
    ReDim Values(4)
    For i = 0 To 4
        Values(i) = AnsiAt(p(i))
    Next i
End Function
