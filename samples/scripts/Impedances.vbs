' A sheet of impedances from VBScript in a few calls: the Calculator takes
' whole arrays (a spreadsheet range's Value, or a VBScript array of one or
' two dimensions) and gives back an array of the same shape, each element
' computed as the single call would. Here: three series RLC circuits (the
' columns) at five frequencies (the rows), Z = R + j omega L + 1/(j omega C),
' its magnitude and its text with 4 digits and the engineer's j.
'
'   wine cscript //nologo Impedances.vbs                    (32-bit host)
'   /usr/lib/wine/wine64 cscript //nologo Impedances.vbs    (64-bit host)
'
' Needs the server registered (regsvr32 ComplexMath.dll). Quits with 0 when
' the sheet agrees with one call per cell, 1 when not, 2 when an unexpected
' error stopped the run.
Option Explicit

Function Pad(text, width)
    Pad = Space(width - Len(text)) & text
End Function

Sub Main()
    Dim calc, pi, frequencies, R, L, C, rows, columns, i, k, omega
    Set calc = CreateObject("ComplexMath.Calculator")
    pi = 4 * Atn(1)
    frequencies = Array(50, 100, 500, 1000, 5000)
    R = Array(100, 10, 1000)               ' ohm
    L = Array(0.1, 0.002, 1)               ' henry
    C = Array(0.00001, 0.000001, 1E-7)     ' farad
    rows = UBound(frequencies)
    columns = UBound(R)

    ' The ranges, as a sheet would hold them: R, j omega L and j omega C per cell.
    Dim resistance, inductive, capacitive
    ReDim resistance(rows, columns)
    ReDim inductive(rows, columns)
    ReDim capacitive(rows, columns)
    For i = 0 To rows
        omega = 2 * pi * frequencies(i)
        For k = 0 To columns
            resistance(i, k) = R(k)
            inductive(i, k) = calc.Make(0, omega * L(k))
            capacitive(i, k) = calc.Make(0, omega * C(k))
        Next
    Next

    ' The whole sheet in four calls.
    Dim z, magnitude, sheet
    z = calc.Add(calc.Add(resistance, inductive), calc.Reciprocal(capacitive))
    magnitude = calc.Abs(z)
    sheet = calc.Format(z, 4, "j")

    WScript.Echo Pad("f / Hz", 8) & Pad("circuit 1", 22) & Pad("circuit 2", 22) & Pad("circuit 3", 22)
    For i = 0 To rows
        Dim line
        line = Pad(CStr(frequencies(i)), 8)
        For k = 0 To columns
            line = line & Pad(sheet(i, k), 22)
        Next
        WScript.Echo line
    Next
    WScript.Echo "|Z| of circuit 3 at " & frequencies(0) & " Hz: " & calc.Format(magnitude(0, 2), 6) & " ohm"

    ' Each cell is what one call per cell gives, bit for bit.
    Dim failures, single
    failures = 0
    For i = 0 To rows
        For k = 0 To columns
            Set single = calc.Add(calc.Add(R(k), inductive(i, k)), calc.Divide(1, capacitive(i, k)))
            If single.Re <> z(i, k).Re Or single.Im <> z(i, k).Im Or calc.Format(single, 4, "j") <> sheet(i, k) Then
                failures = failures + 1
                WScript.Echo "cell (" & i & ", " & k & "): " & z(i, k) & ", one call: " & single
            End If
        Next
    Next
    ' The total impedance of the three circuits in series at 50 Hz, from one row.
    Dim row(2)
    For k = 0 To columns
        Set row(k) = z(0, k)
    Next
    WScript.Echo "three circuits in series at 50 Hz: " & calc.Format(calc.Sum(row), 6, "j") & " ohm"
    If failures > 0 Then
        WScript.Echo failures & " cells differ from one call per cell"
        WScript.Quit 1
    End If
    WScript.Echo "all " & (rows + 1) * (columns + 1) & " checks passed: every cell is what one call per cell gives"
End Sub

On Error Resume Next
Main
If Err.Number <> 0 Then
    WScript.Echo "stopped by error " & Err.Number & " (" & Err.Source & "): " & Err.Description
    WScript.Quit 2
End If
WScript.Quit 0
