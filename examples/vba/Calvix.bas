Attribute VB_Name = "Calvix"
' Calvix formulas in Excel: =CalvixEval(A1) gives the value of the formula
' text in A1, such as  x = 2*pi, x/2  or  sqrt(2)/2 .
'
' Put calvix.dll in the workbook's folder: the x64 build for 64-bit Office,
' the x86 build for 32-bit Office (File > Account > About Excel tells which).
' Import this module in the VBA editor (Alt+F11, File > Import File...) and
' save the workbook as .xlsm.
'
' Variables persist while Excel runs (x = 3 in one cell, x*2 in another),
' but Excel recalculates cells in an order of its own, and CalvixEval runs
' the text twice (once for the value, once for its validity), so a text
' such as  n = n + 1  adds 2 and rnd(1) draws two numbers.
Option Explicit

#If VBA7 Then
' Office 2010 and later, 32-bit or 64-bit: PtrSafe declarations.
Private Declare PtrSafe Function EXPRES Lib "calvix.dll" (ByVal formula As String) As Single
Private Declare PtrSafe Function CHKEXPR Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare PtrSafe Function MATSTRLEN Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
#Else
' Office 2007 and earlier, always 32-bit.
Private Declare Function EXPRES Lib "calvix.dll" (ByVal formula As String) As Single
Private Declare Function CHKEXPR Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare Function MATSTRLEN Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
#End If

#If Win64 Then
Private Const CalvixBuild As String = "x64"
#Else
Private Const CalvixBuild As String = "x86"
#End If

' Windows looks for a DLL in Excel's folder and on the PATH, not next to the
' workbook; once loaded from there by its full path, "calvix.dll" in the
' Declare lines above names that copy. Returns "" or why it failed.
Private Function CalvixLoad() As String
    Static loaded As Boolean
    Dim path As String
    If loaded Then Exit Function
    path = ThisWorkbook.Path & Application.PathSeparator & "calvix.dll"
    If Dir(path) = "" Then path = "calvix.dll"   ' then Windows' own search
    If LoadLibraryW(StrPtr(path)) <> 0 Then
        loaded = True
    ElseIf Err.LastDllError = 193 Then
        CalvixLoad = path & " is not the " & CalvixBuild & " build"
    ElseIf Err.LastDllError = 126 Then
        CalvixLoad = "no calvix.dll (" & CalvixBuild & ") in " & ThisWorkbook.Path
    Else
        CalvixLoad = path & " does not load (error " & Err.LastDllError & ")"
    End If
End Function

' The value of the formula text in a cell (or of a string): a number,
' #VALUE! when the text is no valid expression, #NUM! for infinities.
Public Function CalvixEval(ByVal formula As Variant) As Variant
    Dim text As String, why As String
    Dim value As Single, shown As Double
    why = CalvixLoad()
    If why <> "" Then
        CalvixEval = why
        Exit Function
    End If
    text = CStr(formula)
    value = EXPRES(text)
    If CHKEXPR(text) = 0 Then
        CalvixEval = CVErr(xlErrValue)
        Exit Function
    End If
    ' A Single widened to Double shows its binary tail (0.1 becomes
    ' 0.100000001490116); its own seven digits read back to the same Single
    ' unless seven are too few (16777216). An infinity has no digits at all.
    On Error GoTo notfinite
    If Abs(value) > 3.4028235E+38 Then GoTo notfinite
    shown = CDbl(CStr(value))
    If CSng(shown) <> value Then shown = value
    CalvixEval = shown
    Exit Function
notfinite:
    CalvixEval = CVErr(xlErrNum)
End Function

' True when the text is a valid expression (it is evaluated, effects and all).
Public Function CalvixIsExpr(ByVal formula As Variant) As Boolean
    If CalvixLoad() <> "" Then Exit Function
    CalvixIsExpr = CHKEXPR(CStr(formula)) <> 0
End Function

' The text's length in bytes; VBA's Integer is signed, the count is not.
Public Function CalvixLength(ByVal formula As Variant) As Long
    If CalvixLoad() <> "" Then Exit Function
    CalvixLength = MATSTRLEN(CStr(formula)) And &HFFFF&
End Function
