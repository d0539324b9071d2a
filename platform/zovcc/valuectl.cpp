// The value that spin buttons and sliders share: range, step, partner edit
// box and the messages 1323..1333 and 1424 that act on it.
#include "zovcc/zovcc_private.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace zcc {

namespace {

// Digits after the point in a number as written ("0.25" -> 2).
int DecimalsOf(const char *token)
{
    const char *dot = strchr(token, '.');
    if (!dot)
        return 0;
    int n = 0;
    // Only the digits right after the point count, so "1.50" gives 2 and "1.5e3" gives 1.
    for (const char *p = dot + 1; *p >= '0' && *p <= '9'; p++)
        n++;
    return n;
}

// The caller's data must match the current mode: doubles after CCM_SPIN_DECIMAL, LONGs after
// CCM_SPIN_WHOLE. Index 1 is used only for the second number of a CCM_SETRANGE pair.
double Read(const Value *v, LPARAM lParam, int index)
{
    if (v->decimal)
        return ((const double *)lParam)[index];
    return ((const LONG *)lParam)[index];
}

} // namespace

LONG ToLong(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and
    // for numbers outside a LONG. What does reach the cast is cut towards zero.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (LONG)-2147483647 - 1;
    return (LONG)value;
}

namespace {

void Write(const Value *v, LPARAM lParam, double value)
{
    if (v->decimal)
        *(double *)lParam = value;
    else
        *(LONG *)lParam = ToLong(value);
}

// Decimals a step needs to be shown exactly (at most 6).
int DecimalsForStep(double step)
{
    int d = 0;
    double scaled = step;
    // Multiplies by ten until the step is whole: 0.25, 2.5, 25 gives 2. The tolerance absorbs
    // binary rounding, and a step such as 1/3 stops at 6.
    while (d < 6 && fabs(scaled - floor(scaled + 0.5)) > 1e-9 * (scaled > 1 ? scaled : 1)) {
        scaled *= 10;
        d++;
    }
    return d;
}

// Whether text holds a number (blanks around it allowed).
bool ParseNumber(const char *text, double *out)
{
    char *end;
    double d = strtod(text, &end);
    // Empty or blank text holds no number and fails here; "12 " passes and "12a" fails below. The
    // result is written only on success.
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end)
        return false;
    *out = d;
    return true;
}

} // namespace

void ParseValueText(Value *v, const char *text)
{
    // These defaults stay for tokens that are absent or no number. "10 0 0.5 105" ends as range 0
    // to 10, step 0.5, one decimal, partner 105 and value 0.
    v->min = 0;
    v->max = 100;
    v->step = 1;
    v->partner = 0;
    v->decimals = 0;
    char buf[256];
    // strtok writes into its string, so it works on a copy; a null text becomes an empty one.
    snprintf(buf, sizeof buf, "%s", text ? text : "");
    char *tokens[4] = {};
    int n = 0;
    for (char *t = strtok(buf, " \t"); t && n < 4; t = strtok(NULL, " \t"))
        tokens[n++] = t;
    double d;
    if (n > 0 && ParseNumber(tokens[0], &d))
        v->min = d;
    if (n > 1 && ParseNumber(tokens[1], &d))
        v->max = d;
    if (n > 2 && ParseNumber(tokens[2], &d) && d > 0)
        v->step = d;
    if (n > 3)
        v->partner = atoi(tokens[3]);
    for (int i = 0; i < n && i < 3; i++)
        if (DecimalsOf(tokens[i]) > v->decimals)
            v->decimals = DecimalsOf(tokens[i]);
    if (v->min > v->max) {
        double t = v->min;
        v->min = v->max;
        v->max = t;
    }
    v->value = v->min;
}

double ClampValue(const Value *v, double value)
{
    // NaN compares false with both limits and would otherwise pass through the clamps.
    if (!(value == value))  // NaN
        value = v->min;
    if (value < v->min)
        value = v->min;
    if (value > v->max)
        value = v->max;
    if (!v->decimal)
        return floor(value + 0.5);
    // The decimals shown: steps of .1 stay on tenths.
    double scale = pow(10.0, v->decimals > 0 ? v->decimals : 0);
    // Rounding to the shown decimals keeps binary errors from adding up over many steps: with one
    // decimal, 0.1 + 0.2 becomes exactly the double 0.3.
    double r = floor(value * scale + 0.5) / scale;
    // Rounding can leave the range again: with a maximum of 0.25 and one decimal, 0.25 rounds to
    // 0.3 and is brought back to 0.25.
    return r < v->min ? v->min : r > v->max ? v->max : r;
}

void FormatValue(const Value *v, double value, char *out, int size)
{
    if (v->decimal)
        snprintf(out, size, "%.*f", v->decimals, value);
    else
        snprintf(out, size, "%ld", (long)ToLong(value));
}

void ShowInPartner(HWND hwnd, const Value *v)
{
    if (!v->partner)
        return;
    HWND edit = GetDlgItem(GetParent(hwnd), v->partner);
    if (!edit)
        return;
    char text[64], now[64];
    FormatValue(v, v->value, text, sizeof text);
    GetWindowText(edit, now, sizeof now);
    // Unchanged text is not written again: a host that echoes EN_CHANGE
    // back with 1325 would otherwise go round for ever.
    if (strcmp(text, now) != 0)
        SetWindowText(edit, text);
}

bool ValueMessage(HWND hwnd, Value *v, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    *result = 0;
    // Kept for the end of the function: a new range may move the value by clamping, and then the
    // partner must show it.
    double before = v->value;
    switch (msg) {
    case CCM_SETMAX:
        if (!lParam)
            return true;
        v->max = Read(v, lParam, 0);
        // A maximum below the minimum pulls the minimum down: 10 to 20 with a new maximum of 5
        // becomes 5 to 5.
        if (v->min > v->max)
            v->min = v->max;
        v->value = ClampValue(v, v->value);
        break;
    case CCM_SETRANGE: {
        if (!lParam)
            return true;
        double a = Read(v, lParam, 0), b = Read(v, lParam, 1);
        v->min = a < b ? a : b;
        v->max = a < b ? b : a;
        v->value = ClampValue(v, v->value);
        break;
    }
    case CCM_SETVALUE: {
        if (!lParam)
            return true;
        v->value = ClampValue(v, Read(v, lParam, 0));
        // The caller's variable is overwritten, so it must be writable and of the type Read
        // expects.
        Write(v, lParam, v->value);
        // Typed text is left alone, or the edit box would be rewritten under the user's typing.
        // The early return also skips the partner update at the end.
        if (wParam != CC_VALUE_TYPED)
            ShowInPartner(hwnd, v);
        InvalidateRect(hwnd, NULL, TRUE);
        return true;
    }
    case CCM_GETVALUE: {
        if (v->partner) {
            HWND edit = GetDlgItem(GetParent(hwnd), v->partner);
            char text[64];
            double d;
            // The comma runs GetWindowText first and then tests the text. The number in the box is
            // only checked; the answer is the stored value. If the partner window does not exist,
            // the stored value is answered too.
            if (edit && (GetWindowText(edit, text, sizeof text), !ParseNumber(text, &d)))
                return true;  // answers null
        }
        if (v->decimal) {
            v->answerDouble = v->value;
            *result = (LRESULT)&v->answerDouble;
        } else {
            v->answerLong = ToLong(v->value);
            *result = (LRESULT)&v->answerLong;
        }
        return true;
    }
    case CCM_DISABLE:
    case CCM_VALUE_DISABLE:
        EnableWindow(hwnd, FALSE);
        return true;
    case CCM_ENABLE:
    case CCM_VALUE_ENABLE:
        EnableWindow(hwnd, TRUE);
        return true;
    case CCM_SPIN_WHOLE:
    case CCM_SPIN_DECIMAL:
        v->decimal = msg == CCM_SPIN_DECIMAL;
        if (v->decimal && v->decimals == 0)
            v->decimals = 1;
        // Going from decimal to whole rounds the value here, so 2.5 becomes 3.
        v->value = ClampValue(v, v->value);
        ShowInPartner(hwnd, v);
        break;
    case CCM_SPIN_DECIMALS:
        v->decimals = lParam < 0 ? 0 : lParam > 9 ? 9 : (int)lParam;
        v->value = ClampValue(v, v->value);
        ShowInPartner(hwnd, v);
        break;
    case CCM_SPIN_SETSTEP:
        if (lParam) {
            // In a decimal spin with one decimal, a step of 0.25 raises the decimals to 2. They
            // are only ever raised here: a later step of 1 keeps the 2.
            double s = Read(v, lParam, 0);
            if (s > 0) {
                v->step = s;
                // A finer step than the decimals shown would never move.
                if (v->decimal && DecimalsForStep(s) > v->decimals)
                    v->decimals = DecimalsForStep(s);
            }
        }
        return true;
    case CCM_SETCOLOR:
        v->color = (COLORREF)lParam;
        v->hasColor = true;
        break;
    default:
        // Tells the window procedure to handle the message itself.
        return false;
    }
    if (v->value != before)
        ShowInPartner(hwnd, v);
    InvalidateRect(hwnd, NULL, TRUE);
    return true;
}

} // namespace zcc
