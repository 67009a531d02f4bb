Attribute VB_Name = "Calvix"
' SPDX-License-Identifier: MIT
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
' such as  n = n + 1  adds 2 and rnd(1) draws two numbers. CalvixValue and
' CalvixWhy run it once.
Option Explicit

#If VBA7 Then
' Office 2010 and later, 32-bit or 64-bit: PtrSafe declarations.
Private Declare PtrSafe Function EXPRES Lib "calvix.dll" (ByVal formula As String) As Single
Private Declare PtrSafe Function CHKEXPR Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare PtrSafe Function MATSTRLEN Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
' calvix_result of calvix.h: the value as the engine computed it, or the
' error, its message (a pointer to a zero-terminated text) and the bytes of
' the token where the evaluation stopped.
Private Type CalvixResult
    kind As Long
    ival As Long
    dval As Double
    number As Long
    message As LongPtr
    offset As LongPtr
    length As LongPtr
End Type
Private Declare PtrSafe Function calvix_eval Lib "calvix.dll" (ByVal engine As LongPtr, ByVal formula As String, ByRef result As CalvixResult) As Long
Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal text As LongPtr) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" (ByVal dest As String, ByVal src As LongPtr, ByVal bytes As LongPtr)
#Else
' Office 2007 and earlier, always 32-bit.
Private Declare Function EXPRES Lib "calvix.dll" (ByVal formula As String) As Single
Private Declare Function CHKEXPR Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare Function MATSTRLEN Lib "calvix.dll" (ByVal formula As String) As Integer
Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
Private Type CalvixResult
    kind As Long
    ival As Long
    dval As Double
    number As Long
    message As Long
    offset As Long
    length As Long
End Type
Private Declare Function calvix_eval Lib "calvix.dll" (ByVal engine As Long, ByVal formula As String, ByRef result As CalvixResult) As Long
Private Declare Function lstrlenA Lib "kernel32" (ByVal text As Long) As Long
Private Declare Sub RtlMoveMemory Lib "kernel32" (ByVal dest As String, ByVal src As Long, ByVal bytes As Long)
#End If

' calvix_eval's types of result; engine 0 is the process-wide engine, the
' one EXPRES and CHKEXPR use.
Private Const CalvixInt As Long = 1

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

' The exact value the engine computed, as a Double: an integer, or a double
' with all its digits (1/3.0 gives 0.333333333333333, 16777217 stays
' 16777217). #VALUE! when the text is no valid expression, #NUM! for an
' infinity or a NaN, which a cell cannot hold.
Public Function CalvixValue(ByVal formula As Variant) As Variant
    Dim r As CalvixResult, why As String, zero As Double
    why = CalvixLoad()
    If why <> "" Then
        CalvixValue = why
        Exit Function
    End If
    If calvix_eval(0, CStr(formula), r) <> 0 Then
        CalvixValue = CVErr(xlErrValue)
        Exit Function
    End If
    If r.kind = CalvixInt Then
        CalvixValue = CDbl(r.ival)
        Exit Function
    End If
    ' VBA raises an error for arithmetic on an infinity or a NaN.
    On Error GoTo notfinite
    zero = r.dval - r.dval
    If zero <> 0 Then GoTo notfinite
    CalvixValue = r.dval
    Exit Function
notfinite:
    CalvixValue = CVErr(xlErrNum)
End Function

' Why the text is no valid expression: "" when it is valid, else the
' error's number and message and the column (from 1) where the token that
' stopped the evaluation begins, as in
'   error 2: right parenthesis expected at column 3
Public Function CalvixWhy(ByVal formula As Variant) As String
    Dim r As CalvixResult, why As String, message As String
    why = CalvixLoad()
    If why <> "" Then
        CalvixWhy = why
        Exit Function
    End If
    If calvix_eval(0, CStr(formula), r) = 0 Then Exit Function
    message = String$(lstrlenA(r.message), vbNullChar)
    RtlMoveMemory message, r.message, Len(message)
    CalvixWhy = "error " & r.number & ": " & message & " at column " & (r.offset + 1)
End Function
