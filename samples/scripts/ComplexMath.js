// ComplexMath from JScript. The script host creates the object by its ProgID
// and calls it late bound; JScript holds the Complex records that methods
// return only as opaque values, so it hands them on to other methods and reads
// numbers out through Abs, Norm and Arg.
//
//   wine cscript //nologo ComplexMath.js                    (32-bit host)
//   /usr/lib/wine/wine64 cscript //nologo ComplexMath.js    (64-bit host)
//
// Needs the server registered (regsvr32 ComplexMath.dll). The host exits 0
// even when a script error stops it, so the exit code is set here: 0 when every
// check holds, 1 when one fails, 2 when an unexpected error stopped the run.

var checks = 0;
var failures = 0;

// Within a few units in the last place of the expected value.
function check(what, got, expected) {
    ++checks;
    if (Math.abs(got - expected) <= 1e-14 * Math.abs(expected)) {
        WScript.Echo("ok   " + what + " = " + got);
    } else {
        ++failures;
        WScript.Echo("FAIL " + what + " = " + got + ", expected " + expected);
    }
}

// A refused call throws, carrying the dispatch failure as its number.
function checkRefused(what, hresult, call) {
    ++checks;
    try {
        call();
        ++failures;
        WScript.Echo("FAIL " + what + ": not refused");
    } catch (e) {
        var number = e.number >>> 0;
        if (number === hresult) {
            WScript.Echo("ok   " + what + " refused: 0x" + number.toString(16));
        } else {
            ++failures;
            WScript.Echo("FAIL " + what + ": 0x" + number.toString(16) + ", expected 0x" + hresult.toString(16));
        }
    }
}

function main() {
    var math = new ActiveXObject("ComplexMath.ComplexMath");

    var z = math.Make(3, 4);
    check("Abs(3+4i)", math.Abs(z), 5);
    check("Norm(3+4i)", math.Norm(z), 25);
    check("Arg(-1)", math.Arg(math.Make(-1, 0)), Math.PI);

    var w = math.Add(z, math.Make(1, -2));                  // 4+2i
    check("Norm((3+4i) + (1-2i))", math.Norm(w), 20);

    var q = math.Divide(math.Make(-5, 10), z);              // 1+2i
    check("Norm((-5+10i) / (3+4i))", math.Norm(q), 5);
    check("Arg((-5+10i) / (3+4i))", math.Arg(q), Math.atan2(2, 1));

    check("Abs((3+4i) * (4+2i))", math.Abs(math.Multiply(z, w)), 5 * Math.sqrt(20));
    check("Arg(Conj(3+4i))", math.Arg(math.Conj(z)), -Math.atan2(4, 3));
    check("Arg(Polar(2, pi/3))", math.Arg(math.Polar(2, Math.PI / 3)), Math.PI / 3);
    var s = math.Sqrt(math.Make(-4, 0));                    // 2i
    check("Abs(Sqrt(-4))", math.Abs(s), 2);
    check("Arg(Sqrt(-4))", math.Arg(s), Math.PI / 2);
    check("Abs(Exp(Log(3+4i)))", math.Abs(math.Exp(math.Log(z))), 5);

    // Records kept in an array are handed back like any other value.
    var values = [z, w, q];
    check("Abs of the sum of an array", math.Abs(math.Add(math.Add(values[0], values[1]), values[2])),
          Math.sqrt(8 * 8 + 8 * 8));

    // Numbers of other types are converted to doubles.
    check("Abs(Make(\"3\", 4))", math.Abs(math.Make("3", 4)), 5);

    checkRefused("Add with one argument", 0x8002000E, function () { math.Add(z); });
    checkRefused("Abs of a text", 0x80020005, function () { math.Abs("three"); });
    checkRefused("Abs of a number", 0x80020005, function () { math.Abs(5); });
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
