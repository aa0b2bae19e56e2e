! Calls cldaisy with default integer and double precision actual arguments,
! as Fortran code calls it, and checks known answers in both modes bit for
! bit. The compiler adds the trailing underscore of the library's symbol.
program known_answers
  implicit none
  integer, parameter :: i8 = selected_int_kind(18)
  external :: cldaisy
  integer :: nobs, nvar, mode, metric, failures
  integer :: unused(1), vartype(4)
  double precision :: points(3, 2), patients(3, 4), weights(4), dissim(2)

  failures = 0
  unused = 0
  vartype = 0
  weights = 0d0

  ! Observations (0, 0), (3, 4) and (1, 1).
  points = reshape([0d0, 3d0, 1d0, 0d0, 4d0, 1d0], [3, 2])
  nobs = 3
  nvar = 2
  mode = 0
  metric = 1
  call cldaisy(nobs, nvar, points, unused, weights, unused, mode, vartype, metric, unused, dissim)
  call check('euclidean 2', dissim(1), int(z'4014000000000000', i8))
  call check('euclidean 3', dissim(2), int(z'3FF6A09E667F3BCD', i8))
  metric = 2
  call cldaisy(nobs, nvar, points, unused, weights, unused, mode, vartype, metric, unused, dissim)
  call check('manhattan 2', dissim(1), int(z'401C000000000000', i8))
  call check('manhattan 3', dissim(2), int(z'4000000000000000', i8))

  ! Asymmetric binary, symmetric binary, nominal and quantitative variables.
  patients = reshape([0d0, 0d0, 1d0, 0d0, 1d0, 0d0, 7d0, 7d0, 3d0, 1.5d0, 4d0, 1.5d0], [3, 4])
  weights = [1d0, 1d0, 2d0, 0.5d0]
  vartype = [1, 2, 3, 5]
  nvar = 4
  mode = 1
  call cldaisy(nobs, nvar, patients, unused, weights, unused, mode, vartype, metric, unused, dissim)
  call check('mixed 2', dissim(1), int(z'3FE4924924924925', i8))
  call check('mixed 3', dissim(2), int(z'3FE5555555555555', i8))

  ! No variables: the undefined marker in every slot.
  nvar = 0
  call cldaisy(nobs, nvar, patients, unused, weights, unused, mode, vartype, metric, unused, dissim)
  call check('no variables 2', dissim(1), int(z'BFF0000000000000', i8))
  call check('no variables 3', dissim(2), int(z'BFF0000000000000', i8))

  if (failures > 0) then
    print '(a)', 'fortran caller: FAILED'
    error stop 1
  end if
  print '(a)', 'fortran caller: all known answers match'

contains

  subroutine check(what, value, expected)
    character(*), intent(in) :: what
    double precision, intent(in) :: value
    integer(i8), intent(in) :: expected
    if (transfer(value, 0_i8) /= expected) then
      print '(a, a, z16.16, a, z16.16)', what, ': got ', transfer(value, 0_i8), ', expected ', expected
      failures = failures + 1
    end if
  end subroutine check

end program known_answers
