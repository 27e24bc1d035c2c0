' ComplexMath from VBScript. The script host creates the object by its ProgID
' and calls it late bound; VBScript holds the Complex records that methods
' return only as opaque values, so it hands them on to other methods and reads
' numbers out through Abs, Norm and Arg.
'
'   wine cscript //nologo ComplexMath.vbs                    (32-bit host)
'   /usr/lib/wine/wine64 cscript //nologo ComplexMath.vbs    (64-bit host)
'
' Needs the server registered (regsvr32 ComplexMath.dll). The host exits 0
' even when a script error stops it, so the exit code is set here: 0 when every
' check holds, 1 when one fails, 2 when an unexpected error stopped the run.
Option Explicit

Dim Checks, Failures
Checks = 0
Failures = 0

' Within a few units in the last place of the expected value.
Sub Check(what, got, expected)
    Checks = Checks + 1
    If Abs(got - expected) <= 1E-14 * Abs(expected) Then
        WScript.Echo "ok   " & what & " = " & got
    Else
        Failures = Failures + 1
        WScript.Echo "FAIL " & what & " = " & got & ", expected " & expected
    End If
End Sub

' A refused call is a run-time error with VBScript's own number for it.
Sub CheckRefused(what, number, math, z)
    Dim result
    Checks = Checks + 1
    On Error Resume Next
    Select Case what
        Case "Add with one argument": result = math.Add(z)
        Case "Abs of a text": result = math.Abs("three")
        Case "Abs of a number": result = math.Abs(5)
    End Select
    If Err.Number = number Then
        WScript.Echo "ok   " & what & " refused: " & Err.Description
    Else
        Failures = Failures + 1
        WScript.Echo "FAIL " & what & ": error " & Err.Number & ", expected " & number
    End If
    Err.Clear
End Sub

Sub Main()
    Dim math, pi, z, w, q, s
    Set math = CreateObject("ComplexMath.ComplexMath")
    pi = 4 * Atn(1)

    z = math.Make(3, 4)
    Check "Abs(3+4i)", math.Abs(z), 5
    Check "Norm(3+4i)", math.Norm(z), 25
    Check "Arg(-1)", math.Arg(math.Make(-1, 0)), pi

    w = math.Add(z, math.Make(1, -2))                       ' 4+2i
    Check "Norm((3+4i) + (1-2i))", math.Norm(w), 20

    q = math.Divide(math.Make(-5, 10), z)                   ' 1+2i
    Check "Norm((-5+10i) / (3+4i))", math.Norm(q), 5
    Check "Arg((-5+10i) / (3+4i))", math.Arg(q), Atn(2)

    Check "Abs((3+4i) * (4+2i))", math.Abs(math.Multiply(z, w)), 5 * Sqr(20)
    Check "Arg(Conj(3+4i))", math.Arg(math.Conj(z)), -Atn(4 / 3)
    Check "Arg(Polar(2, pi/3))", math.Arg(math.Polar(2, pi / 3)), pi / 3
    s = math.Sqrt(math.Make(-4, 0))                         ' 2i
    Check "Abs(Sqrt(-4))", math.Abs(s), 2
    Check "Arg(Sqrt(-4))", math.Arg(s), pi / 2
    Check "Abs(Exp(Log(3+4i)))", math.Abs(math.Exp(math.Log(z))), 5

    ' Numbers of other types are converted to doubles.
    Check "Abs(Make(""3"", 4))", math.Abs(math.Make("3", 4)), 5

    CheckRefused "Add with one argument", 450, math, z
    CheckRefused "Abs of a text", 13, math, z
    CheckRefused "Abs of a number", 13, math, z
End Sub

On Error Resume Next
Main
If Err.Number <> 0 Then
    WScript.Echo "stopped by error " & Err.Number & " (" & Err.Source & "): " & Err.Description
    WScript.Quit 2
End If
On Error GoTo 0

If Failures > 0 Then
    WScript.Echo Failures & " of " & Checks & " checks failed"
    WScript.Quit 1
End If
WScript.Echo "all " & Checks & " checks passed"
WScript.Quit 0
