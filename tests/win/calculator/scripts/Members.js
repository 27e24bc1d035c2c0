// Every member of ComplexMath.Calculator from JScript, the operand kinds a
// script can pass, and the errors it sees. Quits with 0 when every check
// holds, 1 when one fails, 2 when an unexpected error stopped the run (the
// host itself exits 0 then).

var checks = 0;
var failures = 0;

function report(what, ok, detail) {
    ++checks;
    if (ok) {
        WScript.Echo("ok   " + what + ": " + detail);
    } else {
        ++failures;
        WScript.Echo("FAIL " + what + ": " + detail);
    }
}

function near(got, expected) {
    return got === expected || Math.abs(got - expected) <= 1e-14 * Math.abs(expected);
}

function checkParts(what, z, re, im) {
    report(what, near(z.Re, re) && near(z.Im, im), z.Re + ", " + z.Im + " (" + z + ")");
}

function checkNumber(what, got, expected) {
    report(what, near(got, expected), got);
}

// A refused call throws: its number is the failure, its description names
// the method and the fault.
function checkRefused(what, expectedText, call) {
    try {
        call();
        report(what + " refused", false, "not refused");
    } catch (e) {
        var number = e.number >>> 0;
        report(what + " refused", number === 0x80020005 && e.description.indexOf(expectedText) >= 0,
               "0x" + number.toString(16) + " " + e.description);
    }
}

function main() {
    var calc = new ActiveXObject("ComplexMath.Calculator");
    var math = new ActiveXObject("ComplexMath.ComplexMath");

    var z = calc.Make(3, 4);
    checkParts("Make(3, 4)", z, 3, 4);
    report("Text of 3+4i", z.Text === "3+4i", z.Text);
    report("default member", "" + z === "3+4i", "" + z);
    checkParts("Add", calc.Add(z, calc.Make(1, -2)), 4, 2);
    checkParts("Subtract", calc.Subtract(z, 1), 2, 4);
    checkParts("Multiply", calc.Multiply(z, z), -7, 24);
    checkParts("Divide", calc.Divide(calc.Make(-5, 10), z), 1, 2);
    checkNumber("Abs", calc.Abs(z), 5);
    checkNumber("Arg", calc.Arg(-1), Math.PI);
    checkNumber("Norm", calc.Norm(z), 25);
    checkParts("Conj", calc.Conj(z), 3, -4);
    checkParts("Sqrt(-4)", calc.Sqrt(-4), 0, 2);
    checkParts("Polar(2, pi/2)", calc.Polar(2, 0), 2, 0);
    checkParts("Cos(0)", calc.Cos(0), 1, 0);
    checkParts("Cosh(0)", calc.Cosh(0), 1, 0);
    checkParts("Sin(0)", calc.Sin(0), 0, 0);
    checkParts("Sinh(0)", calc.Sinh(0), 0, 0);
    checkParts("Exp(0)", calc.Exp(0), 1, 0);
    checkParts("Log(-1)", calc.Log(-1), 0, Math.PI);
    checkParts("Log10(100)", calc.Log10(100), 2, 0);
    checkParts("Tan('1+400i')", calc.Tan("1+400i"), 0, 1);
    checkParts("Tanh(0)", calc.Tanh(0), 0, 0);
    checkParts("Asin(1)", calc.Asin(1), Math.PI / 2, 0);
    checkParts("Acos(calc.Make(2, 0))", calc.Acos(calc.Make(2, 0)), 0, -1.3169578969248168);
    checkParts("Atan('0.5')", calc.Atan("0.5"), Math.atan(0.5), 0);
    checkParts("Asinh(0)", calc.Asinh(0), 0, 0);
    checkParts("Acosh(1)", calc.Acosh(1), 0, 0);
    checkParts("Atanh(calc.Make(0, 1))", calc.Atanh(calc.Make(0, 1)), 0, Math.PI / 4);
    checkParts("Pow('3+4i', 2)", calc.Pow("3+4i", 2), -7, 24);
    checkParts("Pow(4, 0.5)", calc.Pow(4, 0.5), 2, 0);
    checkParts("Proj(3)", calc.Proj(3), 3, 0);
    checkParts("Log2(8)", calc.Log2(8), 3, 0);
    var projected = calc.Proj(calc.Make(Infinity, -3));
    report("Proj(inf - 3i)", projected.Re === Infinity && 1 / projected.Im === -Infinity, "" + projected);
    checkParts("Parse('-2.5 + 1e-3j')", calc.Parse("-2.5 + 1e-3j"), -2.5, 0.001);
    var w = calc.Parse(z.Text);
    report("Parse(z.Text)", w.Re === z.Re && w.Im === z.Im, "" + w);
    var negativeZero = calc.Parse("-0-0i");
    var back = calc.Parse(negativeZero.Text);
    report("Parse of " + negativeZero.Text, 1 / back.Re === -Infinity && 1 / back.Im === -Infinity, "" + back);

    // The operand kinds: number, text, record from ComplexMath, object, variable.
    var record = math.Make(3, 4);
    var variable = "3+4i";
    checkParts("number operand", calc.Add(2.5, 0), 2.5, 0);
    checkParts("integer operand", calc.Add(100000, 0), 100000, 0);
    checkParts("text operand", calc.Add("3+4i", 0), 3, 4);
    checkParts("record operand", calc.Add(record, 0), 3, 4);
    checkParts("object operand", calc.Add(z, 0), 3, 4);
    checkParts("variable operand", calc.Add(variable, variable), 6, 8);

    // A JScript array in, an array that VBArray reads out.
    var a = new VBArray(calc.ToComplexArray([1, 2, 3.5, -4, 9])).toArray();
    report("ToComplexArray length", a.length === 2, a.length);
    checkParts("ToComplexArray[0]", a[0], 1, 2);
    checkParts("ToComplexArray[1]", a[1], 3.5, -4);
    report("ToComplexArray([])", new VBArray(calc.ToComplexArray([])).toArray().length === 0, "empty");

    checkRefused("malformed text", "Calculator.Add: operand 2, \"3+\", is not a complex number",
                 function () { calc.Add(1, "3+"); });
    checkRefused("Boolean operand", "Calculator.Multiply: operand 1 is a Boolean",
                 function () { calc.Multiply(true, 2); });
    checkRefused("null operand", "Calculator.Sqrt: operand 1 is Null", function () { calc.Sqrt(null); });
    checkRefused("another object", "Calculator.Exp: operand 1 is another object", function () { calc.Exp(calc); });
    checkRefused("Parse", "Calculator.Parse: \"4ii\" is not", function () { calc.Parse("4ii"); });
    checkRefused("array element", "Calculator.ToComplexArray: element 1 is a text",
                 function () { calc.ToComplexArray([1, "two"]); });
    checkRefused("array hole", "Calculator.ToComplexArray: element 1 is missing",
                 function () { var holes = [1]; holes[2] = 3; calc.ToComplexArray(holes); });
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
