' The array call against a script's own loop, from VBScript: Sqrt of 100,000
' numbers as one call with the array, and as one call per element, beside an
' empty loop of as many turns; nanoseconds per element (Timer's resolution
' bounds the array call's figure). Run by hand with the server registered in
' the tree's prefix:
'   WINEPREFIX=$PWD/build/win32/wineprefix wine regsvr32 /s build/win32/bin/ComplexMath.dll
'   WINEPREFIX=$PWD/build/win32/wineprefix wine cscript //nologo bench/win/elementwise.vbs
' (build/win64 with /usr/lib/wine/wine64 cscript for the 64-bit host), then regsvr32 /u.
Option Explicit
Dim calc, n, a, i, t0, t1, t2, t3, z, r, x
Set calc = CreateObject("ComplexMath.Calculator")
n = 100000
ReDim a(99999)
For i = 0 To n - 1
    a(i) = 0.5 + i * 0.001
Next
t0 = Timer
For i = 0 To n - 1
    Set z = calc.Sqrt(a(i))
Next
t1 = Timer
r = calc.Sqrt(a)
t2 = Timer
For i = 0 To n - 1
    x = i
Next
t3 = Timer
WScript.Echo "one call per element: " & Round((t1 - t0) * 1E9 / n) & " ns per element; one array call: " & _
    Round((t2 - t1) * 1E9 / n) & " ns per element; an empty loop: " & Round((t3 - t2) * 1E9 / n) & " ns per turn"
