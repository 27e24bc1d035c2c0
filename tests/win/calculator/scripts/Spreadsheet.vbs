' The Calculator's spreadsheet set from VBScript: the reciprocal functions,
' LogBase, Negate and Reciprocal, Sum and Product with any number of
' operands, the predicates, Format and the new text forms; arrays of one and
' two dimensions with broadcasting and Empty elements; and each kind of
' refusal with its exact number and description. Quits with 0 when every
' check holds, 1 when one fails, 2 when an unexpected error stopped the run.
Option Explicit

Dim Checks, Failures, calc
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
    Near = Abs(got - expected) <= 4E-16 * Abs(expected) Or got = expected
End Function

Sub CheckText(what, got, expected)
    Report what, got = expected, got
End Sub

Sub CheckNear(what, z, re, im)
    Report what, Near(z.Re, re) And Near(z.Im, im), z.Re & ", " & z.Im
End Sub

'' A call that must be refused, named by its text (this host has no Eval):
' Err.Number and the whole description.
Dim RefusalCount
RefusalCount = 0
Sub CheckRefused(expression, number, description)
    Dim z
    On Error Resume Next
    Select Case RefusalCount
        Case 0: z = calc.Add(1)
        Case 1: z = calc.Pow(2)
        Case 2: z = calc.Log(8, 2)
        Case 3: z = calc.Make("abc", 1)
        Case 4: z = calc.Polar(1, Null)
        Case 5: z = calc.Parse("3+4")
        Case 6: z = calc.Parse("1e400")
        Case 7: z = calc.Parse("4i+3")
        Case 8: z = calc.Add(1, "3 + 4 i")
        Case 9: z = calc.Parse(Null)
        Case 10: z = calc.Make(Array(1, "2i"), 0)
        Case 11: z = calc.Format(1, 20)
        Case 12: z = calc.Format(1, "abc")
        Case 13: z = calc.Format(1, 3, "k")
        Case 14: z = calc.Add(Array(1, 2), Array(1, 2, 3))
        Case 15: z = calc.Sqrt(Array(1, True))
        Case 16: z = calc.Sum(2, Array("1", "3+"))
    End Select
    RefusalCount = RefusalCount + 1
    Dim gotNumber, gotDescription
    gotNumber = Err.Number
    gotDescription = Err.Description
    On Error GoTo 0
    Report expression & " refused", gotNumber = number And gotDescription = description, _
        gotNumber & " " & gotDescription
End Sub

Sub Main()
    Dim z, a, m, r, i, j, allEmpty
    Set calc = CreateObject("ComplexMath.Calculator")

    ' The reciprocal functions at 1: the reciprocals of cos 1, sin 1, ...
    CheckNear "Sec(1)", calc.Sec(1), 1.8508157176809255, 0
    CheckNear "Csc(1)", calc.Csc(1), 1.1883951057781212, 0
    CheckNear "Cot(1)", calc.Cot(1), 0.6420926159343306, 0
    CheckNear "Sech(1)", calc.Sech(1), 0.6480542736638855, 0
    CheckNear "Csch(1)", calc.Csch(1), 0.8509181282393216, 0
    CheckNear "Coth(1)", calc.Coth(1), 1.3130352854993312, 0
    CheckText "Csc(0)", calc.Csc(0).Text, "inf-0i"
    CheckText "Cot(""i"")", calc.Cot("1e3i").Text, "-i"
    CheckText "LogBase(8, 2)", calc.LogBase(8, 2).Text, "3"
    CheckText "LogBase(1000, 10)", calc.LogBase(1000, 10).Text, "3"
    CheckText "LogBase(-1, -1)", calc.LogBase(-1, -1).Text, "1"
    CheckText "Negate(0)", calc.Negate(0).Text, "-0-0i"
    CheckText "Reciprocal(""3+4i"")", calc.Reciprocal("3+4i").Text, "0.12-0.16i"
    CheckText "Reciprocal(0)", calc.Reciprocal(0).Text, "inf-0i"

    ' Sum and Product: no operand, one, two, many, arrays flattened.
    CheckText "Sum()", calc.Sum().Text, "0"
    CheckText "Sum(5)", calc.Sum(5).Text, "5"
    CheckText "Sum(1, ""2i"")", calc.Sum(1, "2i").Text, "1+2i"
    CheckText "Sum of 0.1, 0.2, -0.3", calc.Sum(0.1, 0.2, -0.3).Text, "2.7755575615628914e-17"
    CheckText "Sum past the range and back", calc.Sum(1E308, 1E308, -1E308).Text, "1e+308"
    CheckText "Sum(-0, -0)", calc.Sum(calc.Negate(0), calc.Negate(0)).Text, "-0-0i"
    CheckText "Sum of ten", calc.Sum(1, 2, 3, 4, 5, 6, 7, 8, 9, "10i").Text, "45+10i"
    CheckText "Sum with arrays", calc.Sum(Array(1, 2, Empty, 3), 4, Array("i", "-i")).Text, "10"
    CheckText "Product()", calc.Product().Text, "1"
    CheckText "Product(""i"")", calc.Product("i").Text, "i"
    CheckText "Product(2, 3)", calc.Product(2, 3).Text, "6"
    CheckText "Product of four i", calc.Product("i", "i", "i", "i").Text, "1-0i"
    CheckText "Product with an array", calc.Product(Array(1, 2, 3, 4), "i").Text, "24i"

    ' The predicates.
    Report "Equals(1, ""1+0i"")", calc.Equals(1, "1+0i") = True, calc.Equals(1, "1+0i")
    Report "Equals(0, ""-0"")", calc.Equals(0, "-0") = True, calc.Equals(0, "-0")
    Report "Equals(nan, nan)", calc.Equals("nan", "nan") = False, calc.Equals("nan", "nan")
    Report "IsNaN(""nan+2i"")", calc.IsNaN("nan+2i") = True, calc.IsNaN("nan+2i")
    Report "IsInfinite(""3-infi"")", calc.IsInfinite("3-infi") = True, calc.IsInfinite("3-infi")
    Report "IsFinite(1)", calc.IsFinite(1) = True, calc.IsFinite(1)
    Report "IsFinite(""inf"")", calc.IsFinite("inf") = False, calc.IsFinite("inf")

    ' Format and the text forms.
    CheckText "Format(""3+4i"")", calc.Format("3+4i"), "3+4i"
    CheckText "Format(1/3, 3)", calc.Format(1 / 3, 3), "0.333"
    CheckText "Format(1/3 - 2/3 i, 3, ""j"")", calc.Format(calc.Make(1 / 3, -2 / 3), 3, "j"), "0.333-0.667j"
    CheckText "Format(""2-i"", , ""j"")", calc.Format("2-i", , "j"), "2-j"
    CheckText "Format(0.1, 17)", calc.Format(0.1, 17), "0.10000000000000001"
    For Each z In Array("3+4I", "3+4J", "(3+4i)", "(3+4j)", "(3,4)", " ( 3 , 4 ) ")
        CheckText "Parse(""" & z & """)", calc.Parse(z).Text, "3+4i"
    Next

    ' Arrays: the result has the operand's shape and bounds; Empty gives Empty.
    r = calc.Sqrt(Array(4, Empty, "-4"))
    Report "Sqrt of an array", LBound(r) = 0 And UBound(r) = 2 And r(0).Text = "2" And IsEmpty(r(1)) _
        And r(2).Text = "2i", LBound(r) & ".." & UBound(r)
    r = calc.Add(Array(1, 2), 10)
    Report "an array and a single operand", r(0).Text = "11" And r(1).Text = "12", r(0) & ", " & r(1)
    r = calc.Multiply(Array(1, 2), Array("i", "3"))
    Report "two arrays element by element", r(0).Text = "i" And r(1).Text = "6", r(0) & ", " & r(1)
    r = calc.Abs(Array("3+4i", -2))
    Report "Abs of an array", r(0) = 5 And r(1) = 2, r(0) & ", " & r(1)
    r = calc.IsNaN(Array("nan", 1, Empty))
    Report "IsNaN of an array", r(0) = True And r(1) = False And IsEmpty(r(2)), r(0) & ", " & r(1)
    ReDim m(1, 2)
    For i = 0 To 1
        For j = 0 To 2
            m(i, j) = calc.Make(i, j)
        Next
    Next
    m(1, 1) = Empty
    r = calc.Format(calc.Multiply(m, "2i"), 3, "j")
    Report "a 2-D array", UBound(r, 1) = 1 And UBound(r, 2) = 2 And r(0, 0) = "0" And r(1, 2) = "-4+2j" _
        And IsEmpty(r(1, 1)), r(0, 2) & " " & r(1, 0) & " " & r(1, 2)
    CheckText "Sum of a 2-D array", calc.Sum(m).Text, "2+5i"
    r = calc.LogBase(Array(8, 16), 2)
    Report "LogBase of an array", r(0).Text = "3" And r(1).Text = "4", r(0) & ", " & r(1)
    r = calc.Make(Array(1, 2), Array(3, -4))
    Report "Make of arrays", r(0).Text = "1+3i" And r(1).Text = "2-4i", r(0) & ", " & r(1)
    r = calc.Polar(Array(2, Empty), 0)
    Report "Polar of an array", r(0).Text = "2" And IsEmpty(r(1)), r(0)
    r = calc.Parse(Array("3+4J", "(1,2)", Empty))
    Report "Parse of an array", r(0).Text = "3+4i" And r(1).Text = "1+2i" And IsEmpty(r(2)), r(0) & ", " & r(1)
    r = calc.Equals(Array(1, "nan"), Array("1+0i", "nan"))
    Report "Equals of arrays", r(0) = True And r(1) = False, r(0) & ", " & r(1)

    ' Refusals: the number each host shows and the whole description.
    CheckRefused "calc.Add(1)", -2147352562, "Calculator.Add takes 2 operands (a, b); 1 was given"
    CheckRefused "calc.Pow(2)", -2147352562, "Calculator.Pow takes 2 operands (a, b); 1 was given"
    CheckRefused "calc.Log(8, 2)", -2147352562, "Calculator.Log takes 1 operand (a); 2 were given"
    CheckRefused "calc.Make(""abc"", 1)", -2147352571, "Calculator.Make: re is a text, ""abc"", not a number"
    CheckRefused "calc.Polar(1, Null)", -2147352571, "Calculator.Polar: theta is Null, not a number"
    CheckRefused "calc.Parse(""3+4"")", -2147352571, _
        "Calculator.Parse: ""3+4"" is not a complex number: a number followed by i or j was expected after ""+"""
    CheckRefused "calc.Parse(""1e400"")", -2147352571, _
        "Calculator.Parse: ""1e400"" is not a complex number: 1e400 is beyond the range of a double"
    CheckRefused "calc.Parse(""4i+3"")", -2147352571, "Calculator.Parse: ""4i+3"" is not a complex number: " & _
        "the end of the text was expected (the real part goes first, as in 3+4i) after ""4i"""
    CheckRefused "calc.Add(1, ""3 + 4 i"")", -2147352571, "Calculator.Add: operand 2, ""3 + 4 i"", is not a " & _
        "complex number: i or j was expected right after ""4"", without a space"
    CheckRefused "calc.Parse(Null)", -2147352571, "Calculator.Parse: text is Null, not a text"
    CheckRefused "calc.Make(Array(1, ""2i""), 0)", -2147352571, _
        "Calculator.Make: operand 1, element 1, is a text, ""2i"", not a number"
    CheckRefused "calc.Format(1, 20)", -2147024809, _
        "Calculator.Format: digits must be a whole number from 1 to 17 (significant digits)"
    CheckRefused "calc.Format(1, ""abc"")", -2147352571, _
        "Calculator.Format: digits is a text, ""abc"", not a whole number from 1 to 17"
    CheckRefused "calc.Format(1, 3, ""k"")", -2147024809, _
        "Calculator.Format: suffix is ""k""; ""i"" or ""j"" was expected"
    CheckRefused "calc.Add(Array(1, 2), Array(1, 2, 3))", -2147024809, "Calculator.Add: operand 1 has 2 elements " & _
        "from index 0 and operand 2 has 3 elements from index 0; arrays of different shapes cannot be combined"
    CheckRefused "calc.Sqrt(Array(1, True))", -2147352571, "Calculator.Sqrt: operand 1, element 1, is a " & _
        "Boolean, not a ComplexNumber, a Complex, a number, a text or Empty"
    CheckRefused "calc.Sum(2, Array(""1"", ""3+""))", -2147352571, "Calculator.Sum: operand 2, element 1, ""3+"", " & _
        "is not a complex number: a number followed by i or j was expected after ""+"""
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
