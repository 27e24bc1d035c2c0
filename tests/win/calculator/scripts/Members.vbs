' Every member of ComplexMath.Calculator from VBScript, the operand kinds a
' script can pass, and the errors it sees. Quits with 0 when every check
' holds, 1 when one fails, 2 when an unexpected error stopped the run (the
' host itself exits 0 then).
Option Explicit

Dim Checks, Failures
Checks = 0
Failures = 0

Sub Report(what, ok, detail)
    Checks = Checks + 1
    If ok Then
        WScript.Echo "ok   " & what & ": " & detail
    Else
        Failures = Failures + 1
        WScript.Echo "FAIL " & what & ": " & detail
    End If
End Sub

Function Near(got, expected)
    Near = Abs(got - expected) <= 1E-14 * Abs(expected) Or got = expected
End Function

' A ComplexNumber's parts against expected numbers (exact unless near is set).
Sub CheckParts(what, z, re, im)
    Report what, Near(z.Re, re) And Near(z.Im, im), z.Re & ", " & z.Im & " (" & z & ")"
End Sub

Sub CheckNumber(what, got, expected)
    Report what, Near(got, expected), got
End Sub

' A refused call: its Err.Number and a description that names the method and the fault.
Sub CheckRefused(what, calc, number, expectedText)
    Dim z, text, description
    On Error Resume Next
    Select Case what
        Case "malformed text": Set z = calc.Add(1, "3+")
        Case "Boolean operand": Set z = calc.Multiply(True, 2)
        Case "Empty operand": Set z = calc.Sqrt(Empty)
        Case "another object": Set z = calc.Exp(calc)
        Case "Parse": Set z = calc.Parse("4ii")
        Case "array element": z = calc.ToComplexArray(Array(1, "two"))
    End Select
    text = Err.Number
    description = Err.Description
    On Error GoTo 0
    Report what & " refused", text = number And InStr(description, expectedText) > 0, _
        text & " " & description
End Sub

Sub Main()
    Dim calc, math, pi, z, w, record, variable, a, i, parts
    Set calc = CreateObject("ComplexMath.Calculator")
    Set math = CreateObject("ComplexMath.ComplexMath")
    pi = 4 * Atn(1)

    Set z = calc.Make(3, 4)
    CheckParts "Make(3, 4)", z, 3, 4
    Report "Text of 3+4i", z.Text = "3+4i", z.Text
    Report "default member", "" & z = "3+4i", "" & z
    CheckParts "Add", calc.Add(z, calc.Make(1, -2)), 4, 2
    CheckParts "Subtract", calc.Subtract(z, 1), 2, 4
    CheckParts "Multiply", calc.Multiply(z, z), -7, 24
    CheckParts "Divide", calc.Divide(calc.Make(-5, 10), z), 1, 2
    CheckNumber "Abs", calc.Abs(z), 5
    CheckNumber "Arg", calc.Arg(-1), pi
    CheckNumber "Norm", calc.Norm(z), 25
    CheckParts "Conj", calc.Conj(z), 3, -4
    CheckParts "Sqrt(-4)", calc.Sqrt(-4), 0, 2
    CheckParts "Polar(2, 0)", calc.Polar(2, 0), 2, 0
    CheckParts "Cos(0)", calc.Cos(0), 1, 0
    CheckParts "Cosh(0)", calc.Cosh(0), 1, 0
    CheckParts "Sin(0)", calc.Sin(0), 0, 0
    CheckParts "Sinh(0)", calc.Sinh(0), 0, 0
    CheckParts "Exp(0)", calc.Exp(0), 1, 0
    CheckParts "Log(-1)", calc.Log(-1), 0, pi
    CheckParts "Log10(100)", calc.Log10(100), 2, 0
    CheckParts "Tan(""1+400i"")", calc.Tan("1+400i"), 0, 1
    CheckParts "Tanh(0)", calc.Tanh(0), 0, 0
    CheckParts "Asin(1)", calc.Asin(1), pi / 2, 0
    CheckParts "Acos(calc.Make(2, 0))", calc.Acos(calc.Make(2, 0)), 0, -1.3169578969248168
    CheckParts "Atan(""0.5"")", calc.Atan("0.5"), Atn(0.5), 0
    CheckParts "Asinh(0)", calc.Asinh(0), 0, 0
    CheckParts "Acosh(1)", calc.Acosh(1), 0, 0
    CheckParts "Atanh(calc.Make(0, 1))", calc.Atanh(calc.Make(0, 1)), 0, pi / 4
    CheckParts "Pow(""3+4i"", 2)", calc.Pow("3+4i", 2), -7, 24
    CheckParts "Pow(4, 0.5)", calc.Pow(4, 0.5), 2, 0
    CheckParts "Proj(3)", calc.Proj(3), 3, 0
    CheckParts "Log2(8)", calc.Log2(8), 3, 0
    CheckParts "Parse(""-2.5 + 1e-3j"")", calc.Parse("-2.5 + 1e-3j"), -2.5, 0.001
    Set w = calc.Parse(z.Text)
    Report "Parse(z.Text)", w.Re = z.Re And w.Im = z.Im, w

    ' The operand kinds: number, text, record from ComplexMath, object, variable.
    record = math.Make(3, 4)
    variable = "3+4i"
    CheckParts "number operand", calc.Add(2.5, 0), 2.5, 0
    CheckParts "integer operand", calc.Add(100000, 0), 100000, 0
    CheckParts "text operand", calc.Add("3+4i", 0), 3, 4
    CheckParts "record operand", calc.Add(record, 0), 3, 4
    CheckParts "object operand", calc.Add(z, 0), 3, 4
    CheckParts "variable operand", calc.Add(variable, variable), 6, 8
    CheckParts "expression operand", calc.Add((variable), 1), 4, 4

    ' A VBScript array, any lower bound, read as (Re, Im) pairs.
    a = calc.ToComplexArray(Array(1, 2, 3.5, -4, 9))
    Report "ToComplexArray bounds", LBound(a) = 0 And UBound(a) = 1, LBound(a) & " to " & UBound(a)
    CheckParts "ToComplexArray(0)", a(0), 1, 2
    CheckParts "ToComplexArray(1)", a(1), 3.5, -4
    parts = ""
    For Each i In a
        parts = parts & i & ";"
    Next
    Report "For Each over the result", parts = "1+2i;3.5-4i;", parts

    CheckRefused "malformed text", calc, &H80020005, "Calculator.Add: operand 2, ""3+"", is not a complex number"
    CheckRefused "Boolean operand", calc, &H80020005, "Calculator.Multiply: operand 1 is a Boolean"
    CheckRefused "Empty operand", calc, &H80020005, "Calculator.Sqrt: operand 1 is Empty"
    CheckRefused "another object", calc, &H80020005, "Calculator.Exp: operand 1 is another object"
    CheckRefused "Parse", calc, &H80020005, "Calculator.Parse: ""4ii"" is not"
    CheckRefused "array element", calc, &H80020005, "Calculator.ToComplexArray: element 1 is a text"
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
