// ComplexMath.Calculator from JScript: complex results are ComplexNumber
// objects whose parts Re and Im are plain numbers; the object itself prints
// as its text ("3+4i"). Operands may be ComplexNumbers, numbers or texts.
//
//   wine cscript //nologo Calculator.js                    (32-bit host)
//   /usr/lib/wine/wine64 cscript //nologo Calculator.js    (64-bit host)
//
// Needs the server registered (regsvr32 ComplexMath.dll). The host exits 0
// even when a script error stops it, so the exit code is set here: 0 when every
// check holds, 1 when one fails, 2 when an unexpected error stopped the run.

var checks = 0;
var failures = 0;

function check(what, got, expected) {
    ++checks;
    if (got === expected || Math.abs(got - expected) <= 1e-12 * Math.abs(expected)) {
        WScript.Echo("ok   " + what + " = " + got);
    } else {
        ++failures;
        WScript.Echo("FAIL " + what + " = " + got + ", expected " + expected);
    }
}

function main() {
    var calc = new ActiveXObject("ComplexMath.Calculator");

    // The roots of z^2 + 2z + 5: (-b +- Sqrt(b^2 - 4ac)) / 2a = -1 +- 2i.
    var a = 1, b = 2, c = 5;
    var root = calc.Sqrt(b * b - 4 * a * c);                // a number operand: Sqrt(-16) = 4i
    var r1 = calc.Divide(calc.Add(-b, root), 2 * a);
    var r2 = calc.Divide(calc.Subtract(-b, root), 2 * a);
    WScript.Echo("roots of z^2 + 2z + 5: " + r1 + " and " + r2);
    check("Re(root 1)", r1.Re, -1);
    check("Im(root 1)", r1.Im, 2);
    check("Re(root 2)", r2.Re, -1);
    check("Im(root 2)", r2.Im, -2);
    // Put back into the polynomial (a text operand for the constant term): 0.
    var p = calc.Add(calc.Add(calc.Multiply(r1, r1), calc.Multiply(2, r1)), "5+0i");
    check("|p(root 1)|", calc.Abs(p), 0);

    // The impedance of R = 100 ohm, L = 0.1 H and C = 10 uF in series at 50 Hz:
    // Z = R + i omega L + 1 / (i omega C).
    var R = 100, L = 0.1, C = 10e-6;
    var omega = 2 * Math.PI * 50;
    var z = calc.Add(calc.Add(R, calc.Make(0, omega * L)), calc.Divide(1, calc.Make(0, omega * C)));
    WScript.Echo("impedance at 50 Hz: " + z + " ohm");
    var x = omega * L - 1 / (omega * C);
    check("Re(Z) / ohm", z.Re, R);
    check("Im(Z) / ohm", z.Im, x);
    check("|Z| / ohm", calc.Abs(z), Math.sqrt(R * R + x * x));
    WScript.Echo("phase: " + (calc.Arg(z) * 180 / Math.PI).toFixed(2) + " degrees");
    // The same angle from the arc tangent of the reactance over the resistance
    // (R > 0): a complex function of a real operand, whose result is real.
    check("Atan(X / R) = Arg(Z)", calc.Atan(z.Im / z.Re).Re, calc.Arg(z));

    // A root of unity by Pow: (-1)^(2/3) = e^(2 pi i / 3), and its cube is 1.
    var w = calc.Pow(-1, 2 / 3);
    WScript.Echo("a cube root of unity: " + w);
    check("Re(w)", w.Re, -0.5);
    check("Im(w)", w.Im, Math.sqrt(3) / 2);
    check("Re(w^3)", calc.Pow(w, 3).Re, 1);

    // A JScript array of (Re, Im) pairs in; VBArray reads the result.
    var values = new VBArray(calc.ToComplexArray([1, 2, 3, -4])).toArray();
    WScript.Echo("ToComplexArray([1, 2, 3, -4]): " + values.join(", "));
    check("Abs of the second value", calc.Abs(values[1]), 5);
}

try {
    main();
} catch (e) {
    WScript.Echo("stopped by error 0x" + (e.number >>> 0).toString(16) + ": " + e.description);
    WScript.Quit(2);
}
if (failures > 0) {
    WScript.Echo(failures + " of " + checks + " checks failed");
    WScript.Quit(1);
}
WScript.Echo("all " + checks + " checks passed");
WScript.Quit(0);
