! Expected output of the Fortran edit descriptors and of list-directed output, as gfortran
! writes them; tests/toolbox/format_test.cpp compares vlk::fmt against this table.
!
! To regenerate format_oracle.txt (from the top of the source tree):
!   gfortran -ffree-line-length-none -J /tmp -o /tmp/format_oracle tests/toolbox/data/format_oracle.f90
!   /tmp/format_oracle > tests/toolbox/data/format_oracle.txt
!
! Line layouts of the output:
!   <descriptor> <value> [<field>]  ! <value in decimal>
!       one edit descriptor applied to one value; the field is what stands between the
!       first "[" and the last "]".
!   LIST <value> <value> ...
!       followed by the line that "print *" writes for these values and a final '|'
!       (so that the trailing blanks of the last value are kept).
!   LINE <n> [<line>]
!       a whole format of several descriptors; the test builds case n itself.
! Values: I4:<decimal> (4-byte integer), R4:<hex bits> (4-byte real), R8:<hex bits>
! (8-byte real), L:T or L:F (logical), CH:<text> (character, between < and >).
module oracle
    use, intrinsic :: ieee_arithmetic
    implicit none
    character(len=1000) :: header = ''
contains

    subroutine real8_case(ed, w, d, x)
        character(*), intent(in) :: ed
        integer, intent(in) :: w, d
        double precision, intent(in) :: x
        character(len=60) :: fm
        character(len=400) :: out
        character(len=16) :: hex
        write(fm, '("(", A, I0, ".", I0, ")")') ed, w, d
        write(out, fm) x
        write(hex, '(Z16.16)') transfer(x, 0_8)
        write(*, '(A, I0, ".", I0, " R8:", A, " [", A, "]  ! ", ES25.17E3)') &
            ed, w, d, hex, field(out, w), x
    end subroutine

    subroutine real4_case(ed, w, d, x)
        character(*), intent(in) :: ed
        integer, intent(in) :: w, d
        real, intent(in) :: x
        character(len=60) :: fm
        character(len=400) :: out
        character(len=8) :: hex
        write(fm, '("(", A, I0, ".", I0, ")")') ed, w, d
        write(out, fm) x
        write(hex, '(Z8.8)') transfer(x, 0)
        write(*, '(A, I0, ".", I0, " R4:", A, " [", A, "]  ! ", ES16.8E2)') &
            ed, w, d, hex, field(out, w), x
    end subroutine

    ! m < 0: Iw, otherwise Iw.m
    subroutine int_case(w, m, i)
        integer, intent(in) :: w, m, i
        character(len=60) :: fm
        character(len=400) :: out
        if (m < 0) then
            write(fm, '("(I", I0, ")")') w
            write(out, fm) i
            write(*, '("I", I0, " I4:", I0, " [", A, "]")') w, i, field(out, w)
        else
            write(fm, '("(I", I0, ".", I0, ")")') w, m
            write(out, fm) i
            write(*, '("I", I0, ".", I0, " I4:", I0, " [", A, "]")') w, m, i, field(out, w)
        end if
    end subroutine

    ! w < 0: A without width
    subroutine char_case(w, s)
        integer, intent(in) :: w
        character(*), intent(in) :: s
        character(len=60) :: fm
        character(len=400) :: out
        if (w < 0) then
            write(out, '(A)') s
            write(*, '("A CH:<", A, "> [", A, "]")') s, out(1:len(s))
        else
            write(fm, '("(A", I0, ")")') w
            write(out, fm) s
            write(*, '("A", I0, " CH:<", A, "> [", A, "]")') w, s, out(1:w)
        end if
    end subroutine

    subroutine logical_case(w, b)
        integer, intent(in) :: w
        logical, intent(in) :: b
        character(len=60) :: fm
        character(len=400) :: out
        write(fm, '("(L", I0, ")")') w
        write(out, fm) b
        write(*, '("L", I0, " L:", L1, " [", A, "]")') w, b, out(1:w)
    end subroutine

    ! The written field: w characters, or the whole text for the minimal width 0.
    function field(out, w) result(f)
        character(*), intent(in) :: out
        integer, intent(in) :: w
        character(len=:), allocatable :: f
        if (w == 0) then
            f = trim(out)
        else
            f = out(1:w)
        end if
    end function

    ! Building the header line of a list case, item by item.
    subroutine add_i(i)
        integer, intent(in) :: i
        character(len=20) :: t
        write(t, '(" I4:", I0)') i
        header = trim(header) // trim(t)
    end subroutine
    subroutine add_r4(x)
        real, intent(in) :: x
        character(len=20) :: t
        write(t, '(" R4:", Z8.8)') transfer(x, 0)
        header = trim(header) // trim(t)
    end subroutine
    subroutine add_r8(x)
        double precision, intent(in) :: x
        character(len=30) :: t
        write(t, '(" R8:", Z16.16)') transfer(x, 0_8)
        header = trim(header) // trim(t)
    end subroutine
    subroutine add_l(b)
        logical, intent(in) :: b
        character(len=10) :: t
        write(t, '(" L:", L1)') b
        header = trim(header) // trim(t)
    end subroutine
    subroutine add_ch(s)
        character(*), intent(in) :: s
        header = trim(header) // ' CH:<' // s // '>'
    end subroutine
    subroutine start_list()
        header = 'LIST'
    end subroutine
    subroutine end_list()
        write(*, '(A)') trim(header)
    end subroutine
end module

program format_oracle
    use oracle
    implicit none
    double precision :: v8(44), zero8, inf8, nan8
    real :: v4(16), zero4, inf4, nan4, x4
    double precision :: x8
    integer :: fw(15), fd(15), ew(10), ed(10), sw(5), sd(5)
    integer :: iv(18), k, j
    character(len=6) :: texts(6)

    zero8 = 0; zero4 = 0
    inf8 = ieee_value(inf8, ieee_positive_inf)
    nan8 = ieee_value(nan8, ieee_quiet_nan)
    inf4 = ieee_value(inf4, ieee_positive_inf)
    nan4 = ieee_value(nan4, ieee_quiet_nan)

    v8 = [0d0, -zero8, 0.5d0, -0.5d0, 0.05d0, -0.05d0, 1d-5, -1d-5, 9.9995d0, -9.9995d0, &
          99999.5d0, 123.456d0, -123.456d0, 0.125d0, 0.375d0, 2.5d0, 3.5d0, -2.5d0, &
          1d0/3d0, 2d0/3d0, 0.999d0, 0.9999d0, 1d0, 10d0, 99.995d0, 1d10, 1d20, 1d-20, &
          1d100, 1d-100, 1d300, huge(1d0), tiny(1d0), 4.9406564584124654d-324, &
          12345678.9d0, 0.0625d0, 1.25d0, 0.45d0, 999.9996d0, 1234.6d0, &
          inf8, -inf8, nan8, 0.95d0]
    v4 = [0.1, 0.3, 1.1e10, huge(1.0), 0.125, 9.9995, -zero4, 1.0/3.0, 123456.789, &
          tiny(1.0), 1.0e-3, 0.05, 7.0, -7.5, inf4, nan4]

    fw = [5, 4, 5, 3, 4, 6, 8, 10, 12, 9, 2, 1, 0, 0, 45]
    fd = [3, 3, 2, 0, 0, 1, 2, 4, 5, 3, 1, 0, 3, 0, 2]
    do j = 1, size(fw)
        do k = 1, size(v8)
            call real8_case('F', fw(j), fd(j), v8(k))
        end do
        do k = 1, size(v4)
            call real4_case('F', fw(j), fd(j), v4(k))
        end do
    end do

    ew = [8, 9, 10, 11, 12, 13, 14, 7, 15, 6]
    ed = [3, 4, 3, 5, 4, 6, 8, 1, 7, 1]
    do j = 1, size(ew)
        do k = 1, size(v8)
            call real8_case('E', ew(j), ed(j), v8(k))
        end do
        do k = 1, size(v4)
            call real4_case('E', ew(j), ed(j), v4(k))
        end do
    end do

    sw = [8, 10, 12, 10, 14]
    sd = [2, 3, 5, 0, 6]
    do j = 1, size(sw)
        do k = 1, size(v8)
            call real8_case('ES', sw(j), sd(j), v8(k))
        end do
        do k = 1, size(v4)
            call real4_case('ES', sw(j), sd(j), v4(k))
        end do
    end do

    iv = [0, 1, -1, 7, -7, 42, 99, 100, -99, -100, 999, 1000, 12345, -12345, 123456, &
          huge(1), -huge(1), -huge(1) - 1]
    do k = 1, size(iv)
        call int_case(1, -1, iv(k))
        call int_case(2, -1, iv(k))
        call int_case(3, -1, iv(k))
        call int_case(5, -1, iv(k))
        call int_case(11, -1, iv(k))
        call int_case(0, -1, iv(k))
        call int_case(5, 3, iv(k))
        call int_case(5, 0, iv(k))
        call int_case(5, 5, iv(k))
        call int_case(0, 3, iv(k))
        call int_case(3, 2, iv(k))
    end do

    texts = [character(len=6) :: 'a', 'abc', 'abcdef', ' x', 'ab  ', '']
    do k = 1, size(texts)
        call char_case(-1, trim(texts(k)))
        call char_case(1, trim(texts(k)))
        call char_case(3, trim(texts(k)))
        call char_case(5, trim(texts(k)))
        call char_case(8, trim(texts(k)))
    end do
    call char_case(-1, 'ab  ')
    call char_case(3, 'ab  ')
    call char_case(6, 'ab  ')
    do k = 1, 5
        call logical_case(k, .true.)
        call logical_case(k, .false.)
    end do

    ! List-directed output (print *).
    call start_list(); call add_i(1); call add_i(2); call end_list()
    print *, 1, 2, '|'
    call start_list(); call add_i(0); call add_i(-1); call add_i(huge(1)); call add_i(-huge(1) - 1); call end_list()
    print *, 0, -1, huge(1), -huge(1) - 1, '|'
    do k = 1, size(v4)
        call start_list(); call add_r4(v4(k)); call end_list()
        print *, v4(k), '|'
    end do
    do k = 1, size(v8)
        call start_list(); call add_r8(v8(k)); call end_list()
        print *, v8(k), '|'
    end do
    ! Reals at the ends of the fixed-point range of list-directed output.
    x4 = 0.099999994
    call start_list(); call add_r4(x4); call add_r4(0.1); call add_r4(1.0); call add_r4(99999999.0); call end_list()
    print *, x4, 0.1, 1.0, 99999999.0, '|'
    call start_list(); call add_r4(123456789.0); call add_r4(1e9); call add_r4(-1e9); call add_r4(transfer(1, 0.0)); call end_list()
    print *, 123456789.0, 1e9, -1e9, transfer(1, 0.0), '|'
    call start_list(); call add_r4(-zero4); call add_r4(-1.0/3.0); call add_r4(-inf4); call add_r4(1e38); call end_list()
    print *, -zero4, -1.0/3.0, -inf4, 1e38, '|'
    x8 = 0.09999999999999999d0
    call start_list(); call add_r8(x8); call add_r8(0.1d0); call add_r8(1d16); call add_r8(1d17); call end_list()
    print *, x8, 0.1d0, 1d16, 1d17, '|'
    call start_list(); call add_r8(-1d0/3d0); call add_r8(1d-10); call add_r8(-1d100); call add_r8(-inf8); call end_list()
    print *, -1d0/3d0, 1d-10, -1d100, -inf8, '|'
    call start_list(); call add_r8(123456789012345678d0); call add_r8(99999999999999999d0); call add_r8(2.5d-310); call end_list()
    print *, 123456789012345678d0, 99999999999999999d0, 2.5d-310, '|'
    ! Logical and character items: a blank before every item, except a character item that
    ! follows a character item.
    call start_list(); call add_l(.true.); call add_l(.false.); call end_list()
    print *, .true., .false., '|'
    call start_list(); call add_ch('abc'); call end_list()
    print *, 'abc', '|'
    call start_list(); call add_ch('abc'); call add_ch('def'); call add_i(1); call add_ch('x'); &
        call add_l(.true.); call add_ch('y'); call add_r4(2.5); call add_ch(''); call add_r8(2.5d0); call end_list()
    print *, 'abc', 'def', 1, 'x', .true., 'y', 2.5, '', 2.5d0, '|'
    call start_list(); call add_ch(''); call end_list()
    print *, '', '|'
    call start_list(); call add_ch(' a  '); call add_i(-5); call add_ch('Not smoothing the data iong='); call add_i(3); &
        call add_ch(' has more than 4096 channels'); call end_list()
    print *, ' a  ', -5, 'Not smoothing the data iong=', 3, ' has more than 4096 channels', '|'
    call start_list(); call add_i(0); call add_r4(5000.0); call add_r4(1.5e-3); call add_r8(0.5d0); call add_l(.false.); call end_list()
    print *, 0, 5000.0, 1.5e-3, 0.5d0, .false., '|'

    ! Whole formats.
    write(*, '("LINE 1 [", 1X, "T=", E8.3, "  X2=", E9.4, "  Best=", E9.4, "]")') 2.5, 13.0, 12.0
    write(*, '("LINE 2 [", I5, 1X, F8.2, 1X, A12, "]")') 42, -3.14159, 'sample.spc'
    write(*, '("LINE 3 [", A, I3.2, 2X, L1, ES12.4, 3X, A2, "]")') 'n=', 7, .false., -1234.5678d0, 'xyz'
    write(*, '("LINE 4 [", I2, F6.1, E10.3, "]")') 100, 12345.6, -1d-120
end program
