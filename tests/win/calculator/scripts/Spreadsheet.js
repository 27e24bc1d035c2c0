// The Calculator's spreadsheet set from JScript: the new members, Sum and
// Product with any number of operands, JScript arrays and the arrays the
// Calculator gives back (read with VBArray), and each kind of refusal with
// the number and message this host shows. Quits with 0 when every check
// holds, 1 when one fails, 2 when an unexpected error stopped the run.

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

function checkText(what, got, expected) {
    report(what, got === expected, got);
}

// A refused call throws: e.number is the code (as a signed number), e.message the whole description.
function checkRefused(what, number, message, call) {
    try {
        call();
        report(what + " refused", false, "not refused");
    } catch (e) {
        report(what + " refused", e.number === number && e.message === message, e.number + " " + e.message);
    }
}

function texts(array) {
    var items = new VBArray(array).toArray();
    var out = [];
    for (var i = 0; i < items.length; ++i) out.push(items[i] === undefined ? "(empty)" : "" + items[i]);
    return out.join(", ");
}

function main() {
    var calc = new ActiveXObject("ComplexMath.Calculator");

    checkText("Sec(0)", calc.Sec(0).Text, "1");
    checkText("Coth('1e3')", calc.Coth("1e3").Text, "1-0i");
    checkText("LogBase(1000, 10)", calc.LogBase(1000, 10).Text, "3");
    checkText("Negate('1-0i')", calc.Negate("1-0i").Text, "-1");
    checkText("Reciprocal('2i')", calc.Reciprocal("2i").Text, "-0.5i");

    checkText("Sum()", calc.Sum().Text, "0");
    checkText("Sum(7)", calc.Sum(7).Text, "7");
    checkText("Sum(1, '2i')", calc.Sum(1, "2i").Text, "1+2i");
    checkText("Sum of many", calc.Sum(1e16, 1, -1e16, 0.5, "0.25i", "-0.25i", 3, 4).Text, "8.5");
    checkText("Sum of a JScript array", calc.Sum([1, 2, 3], [4, "5i"]).Text, "10+5i");
    checkText("Product()", calc.Product().Text, "1");
    checkText("Product('i')", calc.Product("i").Text, "i");
    checkText("Product(2, '3i')", calc.Product(2, "3i").Text, "6i");
    checkText("Product of an array", calc.Product([1, 2, 3, 4]).Text, "24");

    report("Equals(2, '2+0i')", calc.Equals(2, "2+0i") === true, calc.Equals(2, "2+0i"));
    report("IsNaN('nan')", calc.IsNaN("nan") === true, calc.IsNaN("nan"));
    report("IsInfinite(1)", calc.IsInfinite(1) === false, calc.IsInfinite(1));
    report("IsFinite('1e308')", calc.IsFinite("1e308") === true, calc.IsFinite("1e308"));

    checkText("Format('3-4i', 2, 'j')", calc.Format("3-4i", 2, "j"), "3-4j");
    checkText("Format(2/3, 5)", calc.Format(2 / 3, 5), "0.66667");
    checkText("Parse('(3+4j)')", calc.Parse("(3+4j)").Text, "3+4i");
    checkText("Parse('(3,4)')", calc.Parse("(3,4)").Text, "3+4i");
    checkText("Parse('3+4J')", calc.Parse("3+4J").Text, "3+4i");

    // JScript arrays in, arrays out: the result keeps the operand's length.
    checkText("Sqrt of a JScript array", texts(calc.Sqrt([4, "-9", undefined])), "2, 3i, (empty)");
    checkText("an array and a single operand", texts(calc.Multiply([1, "i"], "2i")), "2i, -2");
    checkText("two arrays", texts(calc.Add([1, 2], ["i", "2i"])), "1+i, 2+2i");
    checkText("Abs of an array", texts(calc.Abs(["3+4i", -7])), "5, 7");
    checkText("IsFinite of an array", texts(calc.IsFinite([1, "inf"])), "true, false");
    checkText("Format of an array", texts(calc.Format([1 / 3, "i"], 2, "j")), "0.33, j");
    checkText("Polar of an array", texts(calc.Polar([1, 2], 0)), "1, 2");
    checkText("Parse of an array", texts(calc.Parse(["(3+4j)", "-i"])), "3+4i, -i");
    var square = calc.Cos(calc.ToComplexArray([0, 0, 1, 0]));
    checkText("an array the Calculator made", texts(square), calc.Cos(0).Text + ", " + calc.Cos(1).Text);

    checkRefused("Add(1)", -2147352562, "Calculator.Add takes 2 operands (a, b); 1 was given",
                 function () { calc.Add(1); });
    checkRefused("Pow(2)", -2147352562, "Calculator.Pow takes 2 operands (a, b); 1 was given",
                 function () { calc.Pow(2); });
    checkRefused("Log(8, 2)", -2147352562, "Calculator.Log takes 1 operand (a); 2 were given",
                 function () { calc.Log(8, 2); });
    checkRefused("Make('abc', 1)", -2147352571, "Calculator.Make: re is a text, \"abc\", not a number",
                 function () { calc.Make("abc", 1); });
    checkRefused("Polar(1, {})", -2147352571,
                 "Calculator.Polar: operand 2 is another object, not a number or an array of numbers",
                 function () { calc.Polar(1, {}); });
    checkRefused("Parse('3+4')", -2147352571,
                 "Calculator.Parse: \"3+4\" is not a complex number: a number followed by i or j was expected after \"+\"",
                 function () { calc.Parse("3+4"); });
    checkRefused("Parse('1e400')", -2147352571,
                 "Calculator.Parse: \"1e400\" is not a complex number: 1e400 is beyond the range of a double",
                 function () { calc.Parse("1e400"); });
    checkRefused("Format(1, 0)", -2147024809,
                 "Calculator.Format: digits must be a whole number from 1 to 17 (significant digits)",
                 function () { calc.Format(1, 0); });
    checkRefused("Format(1, 3, 'x')", -2147024809, "Calculator.Format: suffix is \"x\"; \"i\" or \"j\" was expected",
                 function () { calc.Format(1, 3, "x"); });
    checkRefused("shapes", -2147024809,
                 "Calculator.Divide: operand 1 has 2 elements from index 0 and operand 2 has 1 element from index 0; " +
                 "arrays of different shapes cannot be combined",
                 function () { calc.Divide([1, 2], [3]); });
    checkRefused("an object element", -2147352571,
                 "Calculator.Exp: operand 1, element 0, is another object, not a ComplexNumber, a Complex, a number, " +
                 "a text or Empty",
                 function () { calc.Exp([calc]); });
}

try {
    main();
} catch (e) {
    WScript.Echo("stopped by error " + e.number + ": " + e.message);
    WScript.Quit(2);
}
if (failures > 0) {
    WScript.Echo(failures + " of " + checks + " checks failed");
    WScript.Quit(1);
}
WScript.Echo("all " + checks + " checks passed");
WScript.Quit(0);
