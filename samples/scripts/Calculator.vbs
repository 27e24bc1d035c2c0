' ComplexMath.Calculator from VBScript: complex results are ComplexNumber
' objects whose parts Re and Im are plain numbers; the object itself prints
' as its text ("3+4i"). Operands may be ComplexNumbers, numbers or texts.
'
'   wine cscript //nologo Calculator.vbs                    (32-bit host)
'   /usr/lib/wine/wine64 cscript //nologo Calculator.vbs    (64-bit host)
'
' Needs the server registered (regsvr32 ComplexMath.dll). The host exits 0
' even when a script error stops it, so the exit code is set here: 0 when every
' check holds, 1 when one fails, 2 when an unexpected error stopped the run.
Option Explicit

Dim Checks, Failures
Checks = 0
Failures = 0

Sub Check(what, got, expected)
    Checks = Checks + 1
    If Abs(got - expected) <= 1E-12 * Abs(expected) Or got = expected Then
        WScript.Echo "ok   " & what & " = " & got
    Else
        Failures = Failures + 1
        WScript.Echo "FAIL " & what & " = " & got & ", expected " & expected
    End If
End Sub

Sub Main()
    Dim calc, a, b, c, root, r1, r2, pi, omega, R, L, C_, z, x, phase, w
    Set calc = CreateObject("ComplexMath.Calculator")
    pi = 4 * Atn(1)

    ' The roots of z^2 + 2z + 5: (-b +- Sqrt(b^2 - 4ac)) / 2a = -1 +- 2i.
    a = 1: b = 2: c = 5
    Set root = calc.Sqrt(b * b - 4 * a * c)                 ' a number operand: Sqrt(-16) = 4i
    Set r1 = calc.Divide(calc.Add(-b, root), 2 * a)
    Set r2 = calc.Divide(calc.Subtract(-b, root), 2 * a)
    WScript.Echo "roots of z^2 + 2z + 5: " & r1 & " and " & r2
    Check "Re(root 1)", r1.Re, -1
    Check "Im(root 1)", r1.Im, 2
    Check "Re(root 2)", r2.Re, -1
    Check "Im(root 2)", r2.Im, -2
    ' Put back into the polynomial (a text operand for the constant term): 0.
    Set x = calc.Add(calc.Add(calc.Multiply(r1, r1), calc.Multiply(2, r1)), "5+0i")
    Check "|p(root 1)|", calc.Abs(x), 0

    ' The impedance of R = 100 ohm, L = 0.1 H and C = 10 uF in series at 50 Hz:
    ' Z = R + i omega L + 1 / (i omega C).
    R = 100: L = 0.1: C_ = 0.00001
    omega = 2 * pi * 50
    Set z = calc.Add(calc.Add(R, calc.Make(0, omega * L)), calc.Divide(1, calc.Make(0, omega * C_)))
    WScript.Echo "impedance at 50 Hz: " & z & " ohm"
    Check "Re(Z) / ohm", z.Re, R
    Check "Im(Z) / ohm", z.Im, omega * L - 1 / (omega * C_)
    Check "|Z| / ohm", calc.Abs(z), Sqr(R * R + (omega * L - 1 / (omega * C_)) ^ 2)
    WScript.Echo "phase: " & calc.Arg(z) * 180 / pi & " degrees"
    ' The same angle from the arc tangent of the reactance over the resistance
    ' (R > 0): a complex function of a real operand, whose result is real.
    Set phase = calc.Atan(z.Im / z.Re)
    Check "Atan(X / R) = Arg(Z)", phase.Re, calc.Arg(z)

    ' A root of unity by Pow: (-1)^(2/3) = e^(2 pi i / 3), and its cube is 1.
    Set w = calc.Pow(-1, 2 / 3)
    WScript.Echo "a cube root of unity: " & w
    Check "Re(w)", w.Re, -0.5
    Check "Im(w)", w.Im, Sqr(3) / 2
    Check "Re(w^3)", calc.Pow(w, 3).Re, 1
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
